#include "names_editor.h"
#include "names_writer.h"

#include "io_error.h"
#include "test_support.h"
#include "version.h"
#include "window_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <variant>

namespace rosterly {
namespace {

using testing::crlfFile;
using testing::PrintTo;
using testing::readFile;
using testing::ScratchDirectory;
using testing::starred;
using testing::Unprivileged;
using testing::writeFile;

// The record of a save whose ReplaceFileW was cut short between its two
// moves: names.dat moved to the kept name, the new file never moved in.
void writeRecordOfACutShortReplace()
{
    writeFile("dat/names.dat.rosterly-new-Ab12Cd", "never took its place");
    writeFile(
        "dat/names.dat.rosterly-record-Ab12Cd",
        formatRecord({systemFiles().machineName(), "dat/names.dat", "dat/names.bak",
                      "dat/names.dat.rosterly-new-Ab12Cd", "dat/names.dat.rosterly-old-Ab12Cd", 20,
                      hashOf("never took its place"), true}));
}

const std::vector<std::string> kNames = {"Edmund Farrow",    "Lady Wren",   "Quill", "Rosalind",
                                         "Hettie",           "Obi Harrow",  "Maren", "Anselm",
                                         "Cosmo R\xe9ville", "Dunmore",     "Greta", "Nanette",
                                         "Fergus",           "Bartholomew", "Pippa", "Otto"};

std::u16string ascii(std::string_view text)
{
    return {text.begin(), text.end()};
}

// A path as the messages show it, with the system's separators.
std::u16string shownPath(std::string_view path)
{
    std::u16string shown = ascii(path);
#ifdef _WIN32
    std::replace(shown.begin(), shown.end(), u'/', u'\\');
#endif
    return shown;
}

// The text for a test's message; characters beyond ASCII as '?'.
std::string fromUtf16(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t character : text)
        bytes += character < 0x80 ? static_cast<char>(character) : '?';
    return bytes;
}

BoxNames boxesOf(const std::vector<std::u16string>& names)
{
    BoxNames boxes;
    for (std::size_t i = 0; i < names.size() && i < boxes.size(); ++i)
        boxes[i] = names[i];
    return boxes;
}

std::vector<std::u16string> decoded(const std::vector<std::string>& names)
{
    std::vector<std::u16string> text;
    text.reserve(names.size());
    for (const auto& name : names)
        text.push_back(fromUtf8(name == "Cosmo R\xe9ville" ? "Cosmo R\xc3\xa9ville" : name));
    return text;
}

// Loading: the names read until the end of the file or a failure.

struct LoadCase {
    const char* label;
    std::string file; // brackwater.dat; none when empty
    std::vector<std::u16string> names;
    std::u16string failure; // empty when none
};

class Loading : public ::testing::TestWithParam<LoadCase> {
protected:
    ScratchDirectory m_directory;
};

TEST_P(Loading, GivesTheNamesReadAndWhatStoppedTheReading)
{
    if (!GetParam().file.empty())
        writeFile("brackwater.dat", GetParam().file);

    NamesEditor editor;
    const Loaded loaded = editor.load();

    EXPECT_EQ(loaded.names, GetParam().names);
    ASSERT_EQ(loaded.failure.has_value(), !GetParam().failure.empty());
    if (loaded.failure) {
        EXPECT_EQ(loaded.failure->kind, Notice::Kind::kError);
        EXPECT_EQ(loaded.failure->text, GetParam().failure);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Loading,
    ::testing::Values(
        LoadCase{"all_sixteen", crlfFile("H", starred(kNames)), decoded(kNames), u""},
        LoadCase{
            "file_ends_after_line_7",
            crlfFile("H", {"*A", "*B", "*C", "*D", "*E", "*F"}),
            {u"A", u"B", u"C", u"D", u"E", u"F", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""},
            u""},
        LoadCase{"no_names_file", "", {}, u"File not found."},
        LoadCase{"line_4_too_long",
                 crlfFile("H", {"*Ann", "*Bo", "*" + std::string(100000, 'x'), "*Di"}),
                 {u"Ann", u"Bo"},
                 u"Line 4 of brackwater.dat is longer than 65536 bytes, too long to hold a name; "
                 u"the file was left as it is."}),
    testing::ByLabel());

TEST(LoadingOneSlotAtATime, GivesEachNameAsItsLineIsReadAndStopsAtTheFailingLine)
{
    const ScratchDirectory directory;
    writeFile("brackwater.dat", crlfFile("H", {"*Ann", "+Bo", "*" + std::string(70000, 'x')}));

    NamesEditor editor;
    editor.startLoading();
    EXPECT_EQ(editor.nextName(), u"Ann");
    EXPECT_EQ(editor.nextName(), u"Bo");
    EXPECT_THROW(editor.nextName(), LineTooLong);
}

#ifndef _WIN32
// How many of this process's descriptors are open on the file.
int descriptorsOpenOn(const std::filesystem::path& file)
{
    const auto wanted = std::filesystem::canonical(file);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == wanted)
            ++count;
    }
    return count;
}
#endif

struct BrokenLoad {
    const char* label;
    std::string file; // dat/names.dat
};

class LoadingFails : public ::testing::TestWithParam<BrokenLoad> {
protected:
    ScratchDirectory m_directory;
};

// However loading stops, the file is closed: Revert then Save replace it.
TEST_P(LoadingFails, LeavesTheFileClosedSoRevertThenSaveReplaceIt)
{
    const std::string original = crlfFile("Original", starred(kNames));
    writeFile("brackwater.dat", original);
    std::filesystem::create_directory("dat");
    writeFile("dat/names.dat", GetParam().file);

    NamesEditor editor;
    const Loaded loaded = editor.load();
    ASSERT_TRUE(loaded.failure);
#ifndef _WIN32
    EXPECT_EQ(descriptorsOpenOn("dat/names.dat"), 0);
#endif
    const auto reverted = editor.revert();
    ASSERT_TRUE(std::holds_alternative<SlotNames>(reverted));
    const auto& names = std::get<SlotNames>(reverted);
    const Notice saved = editor.save(boxesOf({names.begin(), names.end()}));

    EXPECT_EQ(saved.kind, Notice::Kind::kInformation) << fromUtf16(saved.text);
    EXPECT_EQ(readFile("dat/names.dat"), original);
    EXPECT_EQ(readFile("dat/names.bak"), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadingFails,
    ::testing::Values(BrokenLoad{"in_the_heading", crlfFile(std::string(70000, 'h'), {"*Ann"})},
                      BrokenLoad{
                          "at_line_4",
                          crlfFile("H", {"*Ann", "*Bo", "*" + std::string(70000, 'x'), "*Di"})}),
    testing::ByLabel());

// Saving and reverting: every message, and what is written.

struct EditCase {
    const char* label;
    std::function<void()> prepare; // the game folder, after loading
    std::function<void(BoxNames&)> edit; // what the boxes hold when Save is clicked
    bool revertFirst; // Revert is clicked before Save
    Notice::Kind kind; // what the last click shows
    std::u16string message; // empty: Revert showed nothing
    std::function<void()> check; // the files afterwards
};

void PrintTo(const EditCase& c, std::ostream* out)
{
    *out << c.label;
}

const std::string kLoadedFile = crlfFile("Heading \xe9", starred(kNames));

class SavingAndReverting : public ::testing::TestWithParam<EditCase> {
protected:
    ScratchDirectory m_directory;
};

TEST_P(SavingAndReverting, ShowsItsMessageAndWritesOnlyWhenItShould)
{
    writeFile("brackwater.dat", kLoadedFile);
    NamesEditor editor;
    Loaded loaded = editor.load();
    ASSERT_FALSE(loaded.failure);
    BoxNames boxes = boxesOf(loaded.names);
    GetParam().prepare();

    std::optional<Notice> notice;
    if (GetParam().revertFirst) {
        auto reverted = editor.revert();
        if (auto* failure = std::get_if<Notice>(&reverted))
            notice = *failure;
        else
            boxes = boxesOf(
                {std::get<SlotNames>(reverted).begin(), std::get<SlotNames>(reverted).end()});
    }
    if (!notice && GetParam().edit) {
        GetParam().edit(boxes);
        const Unprivileged unprivileged;
        notice = editor.save(boxes);
    }

    if (GetParam().message.empty()) {
        EXPECT_FALSE(notice) << "a notice was shown";
    } else {
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->kind, GetParam().kind);
        EXPECT_EQ(notice->text, GetParam().message);
    }
    GetParam().check();
}

void nothingWritten()
{
    EXPECT_FALSE(std::filesystem::exists("dat"));
    EXPECT_EQ(readFile("brackwater.dat"), kLoadedFile);
}

void oldNamesKept()
{
    EXPECT_EQ(readFile("dat/names.dat"), "old names");
    EXPECT_EQ(testing::listDirectory("dat"), std::vector<std::string>{"names.dat"});
}

void setName(BoxNames& boxes, int slot, std::u16string name)
{
    boxes[static_cast<std::size_t>(slot - 1)] = std::move(name);
}

std::vector<EditCase> editCases()
{
    const auto saved = shownPath("dat/names.dat");
    const auto notSaved = u"The names were not saved to " + saved + u": ";
    // Built by appending: GCC 12 warns of overlaps that cannot happen in the
    // operator+ chains.
    const auto refusal = [](int slot, std::u16string_view what) {
        std::u16string text = u"The name of suspect ";
        return text.append(ascii(std::to_string(slot)))
            .append(u" holds ")
            .append(what)
            .append(u" Nothing was saved.");
    };
    const auto unstorable = [&](int slot, std::u16string_view character) {
        std::u16string what = u"\u201c";
        return refusal(slot,
                       what.append(character).append(
                           u"\u201d, a character the game's names file cannot store."));
    };
    const auto lineBreaking = [&](int slot) {
        return refusal(slot,
                       u"a carriage return or Ctrl-Z character, which would break the "
                       u"names file.");
    };
    const auto noChange = [] {};
    std::vector<EditCase> cases = {
        {"saved_in_code_page_1252_with_heading_and_markers", noChange,
         [](BoxNames& boxes) { setName(boxes, 5, u"Hettie \u201cLark\u201d \u20ac"); }, false,
         Notice::Kind::kInformation, u"The names were saved to " + saved + u".",
         [] {
             auto lines = starred(kNames);
             lines[4] = "*Hettie \x93Lark\x94 \x80";
             EXPECT_EQ(readFile("dat/names.dat"), crlfFile("Heading \xe9", lines));
         }},
        // ReplaceFileW cut short left the names last saved only under the
        // kept name its record gives.
        {"names_a_crash_left_put_back",
         [] {
             std::filesystem::create_directory("dat");
             std::filesystem::permissions("dat", std::filesystem::perms::all);
             writeFile("dat/names.dat.rosterly-old-Ab12Cd", "names saved last");
             writeRecordOfACutShortReplace();
         },
         [](BoxNames&) {}, false, Notice::Kind::kInformation,
         u"The names were saved to " + saved + u". A save cut short had left " + saved
             + u" missing; the names it held were found in "
             + shownPath("dat/names.dat.rosterly-old-Ab12Cd") + u" and are now in "
             + shownPath("dat/names.bak") + u".",
         [] {
             EXPECT_EQ(readFile("dat/names.bak"), "names saved last");
             EXPECT_EQ(testing::listDirectory("dat"),
                       (std::vector<std::string>{"names.bak", "names.dat"}));
         }},
        {"none_loaded", noChange, [](BoxNames& boxes) { boxes = {}; }, false, Notice::Kind::kError,
         u"No names were loaded, so saving would lose them all. Nothing was saved.",
         nothingWritten},
        {"one_loaded", noChange, [](BoxNames& boxes) { boxes = boxesOf({u"Ann"}); }, false,
         Notice::Kind::kError,
         u"Only 1 of the 16 names was loaded, so saving would lose the others. Nothing was saved.",
         nothingWritten},
        {"fifteen_loaded", noChange, [](BoxNames& boxes) { boxes[15].reset(); }, false,
         Notice::Kind::kError,
         u"Only 15 of the 16 names were loaded, so saving would lose the others. Nothing was "
         u"saved.",
         nothingWritten},
        {"character_outside_the_code_page", noChange,
         [](BoxNames& boxes) { setName(boxes, 5, u"Li \u4e2d"); }, false, Notice::Kind::kError,
         unstorable(5, u"\u4e2d"), nothingWritten},
        {"character_outside_the_basic_plane", noChange,
         [](BoxNames& boxes) { setName(boxes, 12, u"Ann \U0001F600"); }, false,
         Notice::Kind::kError, unstorable(12, u"\U0001F600"), nothingWritten},
        {"carriage_return", noChange, [](BoxNames& boxes) { setName(boxes, 9, u"Ann\rBo"); }, false,
         Notice::Kind::kError, lineBreaking(9), nothingWritten},
        {"ctrl_z", noChange, [](BoxNames& boxes) { setName(boxes, 16, u"Ann\u001a"); }, false,
         Notice::Kind::kError, lineBreaking(16), nothingWritten},
        {"into_a_dat_that_is_a_file", [] { writeFile("dat", "old names"); }, [](BoxNames&) {},
         false, Notice::Kind::kError, notSaved + u"Invalid filename.",
         [] { EXPECT_EQ(readFile("dat"), "old names"); }},
        {"revert_then_save_takes_the_originals_heading_and_markers",
         [] {
             std::filesystem::create_directory("dat");
             std::filesystem::permissions("dat", std::filesystem::perms::all);
             writeFile("dat/names.dat", crlfFile("Saved", {"*Renamed"}));
             writeFile("brackwater.dat", crlfFile("Original", {"+Ann", "#Bo"}));
         },
         [](BoxNames& boxes) { setName(boxes, 2, u"Bea"); }, true, Notice::Kind::kInformation,
         u"The names were saved to " + saved + u".",
         [] {
             EXPECT_EQ(readFile("dat/names.dat"),
                       crlfFile("Original",
                                {"+Ann", "#Bea", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*",
                                 "*", "*", "*", "*"}));
             EXPECT_EQ(readFile("dat/names.bak"), crlfFile("Saved", {"*Renamed"}));
         }},
        {"revert_without_the_original", [] { std::filesystem::remove("brackwater.dat"); }, nullptr,
         true, Notice::Kind::kError,
         u"The original names could not be read from brackwater.dat: File not found.",
         [] { EXPECT_FALSE(std::filesystem::exists("dat")); }},
        {"revert_of_an_original_that_is_a_folder",
         [] {
             std::filesystem::remove("brackwater.dat");
             std::filesystem::create_directory("brackwater.dat");
         },
         nullptr, true, Notice::Kind::kError,
         u"The original names could not be read from brackwater.dat: File access denied.",
         [] { EXPECT_FALSE(std::filesystem::exists("dat")); }},
        {"revert_alone_writes_nothing", noChange, nullptr, true, Notice::Kind::kInformation, u"",
         nothingWritten},
    };
    cases.push_back({"over_a_read_only_file",
                     [] {
                         std::filesystem::create_directory("dat");
                         std::filesystem::permissions("dat", std::filesystem::perms::all);
                         writeFile("dat/names.dat", "old names");
                         testing::makeReadOnly("dat/names.dat");
                     },
                     [](BoxNames&) {}, false, Notice::Kind::kError,
                     notSaved + u"it is marked read-only.", oldNamesKept});
#ifndef _WIN32
    cases.push_back({"into_a_read_only_folder", testing::makeReadOnlySavedNames, [](BoxNames&) {},
                     false, Notice::Kind::kError, notSaved + u"File access denied.", oldNamesKept});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SavingAndReverting, ::testing::ValuesIn(editCases()),
                         testing::ByLabel());

class SavingUntouched : public ::testing::TestWithParam<testing::LineRuleCase> {
protected:
    ScratchDirectory m_directory;
};

// What loading gives a window, handed back unchanged, saves the same bytes.
TEST_P(SavingUntouched, WritesEveryNameBackByteForByte)
{
    writeFile("brackwater.dat", GetParam().bytes);
    NamesEditor editor;
    const Loaded loaded = editor.load();
    ASSERT_FALSE(loaded.failure);

    const Notice saved = editor.save(boxesOf(loaded.names));

    EXPECT_EQ(saved.kind, Notice::Kind::kInformation) << fromUtf16(saved.text);
    const NamesFile back = readNamesFile("dat/names.dat");
    EXPECT_EQ(back.heading, GetParam().heading);
    std::vector<std::string> expected = GetParam().names;
    expected.resize(kSlotCount);
    for (std::size_t i = 0; i < kSlotCount; ++i)
        EXPECT_EQ(slotName(back.lines[i]), expected[i]) << "slot " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Cases, SavingUntouched, ::testing::ValuesIn(testing::lineRuleCases()),
                         testing::ByLabel());

// ReplaceFileW cut short left dat/names.dat missing and the names last
// saved under a temporary name: the start shows them, and the save says where
// they were found and keeps them as the backup.
TEST(StartingAfterACrash, ShowsTheNamesLastSavedAndTheSaveSaysWhereTheyWere)
{
    const ScratchDirectory directory;
    writeFile("brackwater.dat", kLoadedFile);
    std::filesystem::create_directory("dat");
    auto lastSaved = kNames;
    lastSaved[0] = "Saved Last";
    const std::string lastSavedFile = crlfFile("Heading \xe9", starred(lastSaved));
    writeFile("dat/names.dat.rosterly-old-Ab12Cd", lastSavedFile);
    writeRecordOfACutShortReplace();

    NamesEditor editor;
    const Loaded loaded = editor.load();
    ASSERT_FALSE(loaded.failure);
    ASSERT_EQ(loaded.names.size(), kNames.size());
    EXPECT_EQ(loaded.names[0], u"Saved Last");
    const Notice saved = editor.save(boxesOf(loaded.names));

    const std::u16string file = shownPath("dat/names.dat");
    EXPECT_EQ(saved.text,
              u"The names were saved to " + file + u". A save cut short had left " + file
                  + u" missing; the names it held were found in "
                  + shownPath("dat/names.dat.rosterly-old-Ab12Cd") + u" and are now in "
                  + shownPath("dat/names.bak") + u".");
    EXPECT_EQ(readFile("dat/names.bak"), lastSavedFile);
    EXPECT_EQ(readFile("dat/names.dat"), lastSavedFile);
    EXPECT_EQ(testing::listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
    EXPECT_EQ(editor.save(boxesOf(loaded.names)).text, u"The names were saved to " + file + u".")
        << "said once";
}

TEST(About, IsOnePassageNamingTheButtonsTheFilesAndTheVersion)
{
    const Notice about = NamesEditor::about();
    const std::u16string saved = shownPath("dat/names.dat");

    EXPECT_EQ(about.kind, Notice::Kind::kInformation);
    EXPECT_EQ(about.text.substr(0, 10 + std::string_view(ROSTERLY_VERSION).size()),
              u"Rosterly " + ascii(ROSTERLY_VERSION) + u"\n");
    for (const auto& phrase :
         {u"\u201c" + std::u16string(layout::kSaveButton.caption)
              + u"\u201d writes the names in the "
                u"boxes to "
              + saved,
          u"keeps the names it held before in " + shownPath("dat/names.bak") + u".",
          u"\u201c" + std::u16string(layout::kRevertButton.caption)
              + u"\u201d puts the game's own names back in the boxes; save to keep them.",
          u"\u201c" + std::u16string(layout::kExitButton.caption)
              + u"\u201d leaves without saving."})
        EXPECT_NE(about.text.find(phrase), std::u16string::npos);
    EXPECT_EQ(about.text.find(u'{'), std::u16string::npos);
}

} // namespace
} // namespace rosterly
