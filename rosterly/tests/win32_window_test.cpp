// Tests of the Windows program: the real rosterly.exe, started in scratch
// game folders and worked through Win32 messages from this process.

#include "control_ids.h"
#include "line_rule_cases.h"
#include "names_file.h"
#include "version.h"
#include "win32_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace rosterly::testing {
namespace {

using win32::imageId;
using win32::kAnnullaId;
using win32::kButton1Id;
using win32::kButton2Id;
using win32::kSalvaId;
using win32::labelId;
using win32::nameBoxId;

// Slot k takes kNames[k - 1]. The ninth name holds the single byte 0xE9, which the tests expect in
// box 9 as U+00E9.
const std::vector<std::string> kNames = {"Edmund Farrow",    "Lady Wren",   "Quill", "Rosalind",
                                         "Hettie",           "Obi Harrow",  "Maren", "Anselm",
                                         "Cosmo R\xe9ville", "Dunmore",     "Greta", "Nanette",
                                         "Fergus",           "Bartholomew", "Pippa", "Otto"};

// Names each case of a parameterised test after its label.
struct ByLabel {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& test) const
    {
        // GoogleTest makes this label part of the test's name, so labels must be unique within a
        // suite and hold only ASCII letters, digits and underscores.
        return test.param.label;
    }
};

std::string sampleFile()
{
    return crlfFile("Halvercourt suspects", starred(kNames));
}

bool sameRect(const RECT& place, int left, int top, int width, int height)
{
    // The RECT compared here carries a width and a height in right and bottom, not edges: box 16
    // is {240, 256, 121, 21}.
    return place.left == left && place.top == top && place.right == width && place.bottom == height;
}

std::string describe(const RECT& place)
{
    return std::to_string(place.left) + "," + std::to_string(place.top) + " "
        + std::to_string(place.right) + "x" + std::to_string(place.bottom);
}

// For failure messages only: a character outside ASCII becomes '?', so different texts can look
// alike here and must be compared in their wide form.
std::string narrow(const std::wstring& text)
{
    std::string bytes;
    for (const wchar_t character : text)
        bytes += character < 0x80 ? static_cast<char>(character) : '?';
    return bytes;
}

// Looks each slot's box up by its control id. The program makes boxes one at a time while it reads
// names, so a count below 16 tells how far loading got.
int boxCount(const Rosterly& program)
{
    int count = 0;
    for (int slot = 1; slot <= 16; ++slot)
        count += program.control(nameBoxId(slot)) != nullptr ? 1 : 0;
    return count;
}

// One message box: its title, text, icon and only an OK button.
void expectBox(const std::vector<MessageBoxSeen>& seen, const std::wstring& text, bool error)
{
    // A fatal assertion leaves only this helper, and the calling test goes on. It has to come
    // first, since the checks below read seen[0].
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, L"Rosterly");
    EXPECT_EQ(seen[0].text, text) << narrow(seen[0].text);
    EXPECT_EQ(seen[0].errorIcon, error);
    EXPECT_EQ(seen[0].informationIcon, !error);
    EXPECT_EQ(seen[0].buttons, std::vector<std::wstring>{L"OK"});
}

// Runs one program in one scratch folder per test. Files the program should find at start must be
// written to m_game before start(), because names are loaded while the window is being created.
class WindowsProgram : public ::testing::Test {
protected:
    // Starts the program in the game folder and waits for its window.
    Rosterly& start()
    {
        m_program.emplace(m_game.path());
        // Loading runs inside WM_CREATE, before wWinMain shows the window, so the box of a failed
        // load comes up first. Boxes met while waiting are kept for the test to check.
        m_startBoxes = m_program->waitForWindow();
        return *m_program;
    }

    // Declared before m_program and therefore destroyed after it, so the folder object outlives
    // the program object that was started in it.
    GameFolder m_game;
    std::optional<Rosterly> m_program;
    std::vector<MessageBoxSeen> m_startBoxes;
};

// The resources of the program file itself.
class ProgramFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mapped as data, the program file runs no code and loads none of its imports, so its
        // resources can be read even when it is built for another architecture.
        m_module = ::LoadLibraryExW(g_rosterlyProgram.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        // A fatal failure in SetUp keeps the test body from running without a module.
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override { ::FreeLibrary(m_module); }

    // Returns a copy of the resource's bytes, or an empty string when there is no such resource,
    // which the callers' checks then report as a failure.
    std::string resource(const wchar_t* name, const wchar_t* type) const
    {
        HRSRC found = ::FindResourceW(m_module, name, type);
        if (!found)
            return {};
        const auto* bytes
            = static_cast<const char*>(::LockResource(::LoadResource(m_module, found)));
        // Resource data has no terminating null, so the length has to come from the resource's
        // size.
        return {bytes, ::SizeofResource(m_module, found)};
    }

    HMODULE m_module = nullptr;
};

TEST_F(ProgramFile, CarriesItsIconPortraitsAndAManifestForThemedControlsAndScaling)
{
    EXPECT_FALSE(resource(MAKEINTRESOURCEW(1), RT_GROUP_ICON).empty());
    for (int slot = 1; slot <= 16; ++slot) {
        // This name must equal the text createControls gives the static control, because an
        // SS_BITMAP control loads the bitmap resource named by its text.
        const std::wstring name = L"Portrait of suspect " + std::to_wstring(slot);
        HBITMAP portrait = ::LoadBitmapW(m_module, name.c_str());
        ASSERT_NE(portrait, nullptr) << slot;
        BITMAP info{};
        ::GetObjectW(portrait, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 30);
        EXPECT_EQ(info.bmHeight, 30);
        ::DeleteObject(portrait);
    }
    const std::string manifest = resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    // Without this dependency Windows gives the process the older, unthemed common controls.
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos)
        << manifest;
    // The literals join at compile time, and the added ".0" makes the four parts a manifest
    // version needs: 1.2.3 would be sought as 1.2.3.0.
    EXPECT_NE(manifest.find("name=\"Halvercourt.Rosterly\" version=\"" ROSTERLY_VERSION ".0\""),
              std::string::npos)
        << "the project's version";
    // A program that declares itself unaware of DPI is scaled as a whole by Windows, so the layout
    // can stay in fixed pixels.
    EXPECT_NE(manifest.find("WindowsSettings\">false</dpiAware>"), std::string::npos);
    // The program runs with the rights of whoever starts it and raises no elevation prompt.
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

TEST_F(WindowsProgram, ShowsItsFixedWindowCentredWithCaptionButtonsAndPortraits)
{
    m_game.write("brackwater.dat", sampleFile());
    Rosterly& program = start();
    EXPECT_TRUE(m_startBoxes.empty());

    HWND window = program.window();
    EXPECT_EQ(windowText(window), L"Rosterly For Halvercourt");
    RECT client{};
    ::GetClientRect(window, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, 406);
    EXPECT_EQ(client.bottom, 399);
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_TRUE(style & WS_SYSMENU);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME; testing it for non-zero would
    // also pass for a window with a border and no title bar.
    EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

    RECT frame{};
    ::GetWindowRect(window, &frame);
    RECT desktop{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
    // Halving drops fractions, hence the tolerance of one. A window 421 wide in a work area from 0
    // to 1920 gets left 749 and right 1170, whose middle comes out as 959 against 960.
    EXPECT_NEAR((frame.left + frame.right) / 2, (desktop.left + desktop.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (desktop.top + desktop.bottom) / 2, 1);
    // The first portrait starts at 8,24, so this point shows the window's own background. It is
    // read from the screen, so the window must not be covered.
    POINT corner{2, 2};
    ::ClientToScreen(window, &corner);
    HDC screen = ::GetDC(nullptr);
    EXPECT_EQ(::GetPixel(screen, corner.x, corner.y), RGB(0, 0, 0)) << "the background is black";

    struct Expected {
        int id;
        const wchar_t* caption;
        int left, top, width, height;
    };
    for (const Expected& e : {Expected{kSalvaId, L"Save current names.", 16, 312, 121, 41},
                              Expected{kAnnullaId, L"Revert to original names.", 144, 312, 121, 41},
                              Expected{kButton1Id, L"Exit", 272, 312, 121, 41},
                              Expected{kButton2Id, L"About...", 16, 360, 377, 25}}) {
        HWND button = program.control(e.id);
        ASSERT_NE(button, nullptr) << e.id;
        EXPECT_EQ(classOf(button), L"Button");
        EXPECT_EQ(windowText(button), e.caption);
        const RECT place = placeOf(button);
        EXPECT_TRUE(sameRect(place, e.left, e.top, e.width, e.height))
            << narrow(e.caption) << " at " << describe(place);
    }

    std::vector<std::uint64_t> portraits;
    for (int slot = 1; slot <= 16; ++slot) {
        HWND image = program.control(imageId(slot));
        ASSERT_NE(image, nullptr) << slot;
        // The static control's type is a number in the low bits of the style, not a flag of its
        // own, so it is masked out and compared whole.
        EXPECT_EQ(::GetWindowLongPtrW(image, GWL_STYLE) & SS_TYPEMASK, SS_BITMAP);
        EXPECT_EQ(windowText(image), L"Portrait of suspect " + std::to_wstring(slot));
        const RECT place = placeOf(image);
        // Slots 1 to 8 fill the left column and 9 to 16 the right. Slot 11 is third in its column:
        // left 208, top 24 + 32 * 2 = 88.
        EXPECT_TRUE(sameRect(place, slot <= 8 ? 8 : 208, 24 + 32 * ((slot - 1) % 8), 30, 30))
            << "portrait " << slot << " at " << describe(place);
        // The 900 pixels are folded into one number by xor and multiplication, so their order
        // counts as well as their colours.
        std::uint64_t hash = 1469598103934665603u;
        POINT origin{place.left, place.top};
        ::ClientToScreen(window, &origin);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                hash = (hash ^ ::GetPixel(screen, origin.x + x, origin.y + y)) * 1099511628211u;
        portraits.push_back(hash);
    }
    ::ReleaseDC(nullptr, screen);
    // Sorting puts equal hashes side by side, which std::unique needs; it returns the end only
    // when no two portraits drew the same picture.
    std::sort(portraits.begin(), portraits.end());
    EXPECT_EQ(std::unique(portraits.begin(), portraits.end()), portraits.end())
        << "sixteen different portraits";
}

TEST_F(WindowsProgram, PutsEachNameInANamedBoxBesideItsPortraitInTabOrderAfterTheButtons)
{
    m_game.write("brackwater.dat", sampleFile());
    Rosterly& program = start();

    // Stops the test here if a box was not made, as the loop below uses the handles unchecked.
    ASSERT_EQ(boxCount(program), 16);
    for (int slot = 1; slot <= 16; ++slot) {
        HWND box = program.control(nameBoxId(slot));
        EXPECT_EQ(classOf(box), L"Edit");
        EXPECT_EQ(program.text(nameBoxId(slot)), shown(kNames[static_cast<std::size_t>(slot - 1)]));
        const RECT place = placeOf(box);
        const int row = slot <= 8 ? slot : slot - 8;
        // Box 12 is in row 4 of the right column: left 240, top 128. The height is not a constant
        // in the program: createControls adds eight border widths to the font's height, here 13 +
        // 8.
        EXPECT_TRUE(sameRect(place, slot <= 8 ? 40 : 240, 32 * row, 121, 21))
            << "box " << slot << " at " << describe(place);
        EXPECT_EQ(::SendMessageW(box, EM_GETLIMITTEXT, 0, 0), 20);
        // Screen readers name a box after the static text just before it.
        HWND label = ::GetWindow(box, GW_HWNDPREV);
        // A new child window goes to the bottom of the Z order, so the label is the box's previous
        // sibling only while makeBox creates it immediately before the box.
        EXPECT_EQ(label, program.control(labelId(slot)));
        EXPECT_EQ(classOf(label), L"Static");
        EXPECT_EQ(windowText(label), L"Suspect " + std::to_wstring(slot));
        EXPECT_FALSE(::IsWindowVisible(label));
    }
    EXPECT_EQ(program.text(nameBoxId(9)), L"Cosmo R\u00e9ville");

    std::vector<int> order;
    HWND first = program.control(kSalvaId);
    HWND at = first;
    // Walks the tab order from the first button until it wraps round to it. Twenty stops are
    // expected; the cap of 40 ends the walk if it never comes back to the start.
    do {
        order.push_back(::GetDlgCtrlID(at));
        at = ::GetNextDlgTabItem(program.window(), at, FALSE);
    } while (at && at != first && order.size() < 40);
    // Tab order follows creation order, so this also checks that createControls makes the buttons
    // before FormCreate makes the boxes.
    std::vector<int> expected = {kSalvaId, kAnnullaId, kButton1Id, kButton2Id};
    for (int slot = 1; slot <= 16; ++slot)
        expected.push_back(nameBoxId(slot));
    EXPECT_EQ(order, expected);
}

TEST_F(WindowsProgram, StopsTypingAtTwentyWhileALongerNameFromTheFileShowsWhole)
{
    const std::string name25 = "Abcdefghijklmnopqrstuvwxy";
    m_game.write("brackwater.dat", crlfFile("H", {"*Ann", "*" + name25, "*Sir Bartholomew Crane"}));
    Rosterly& program = start();

    ::SendMessageW(program.control(nameBoxId(1)), EM_SETSEL, 1, 1);
    program.type(nameBoxId(1), L"abcdefghijklmnopqrstuvwxyz");
    // The caret stood after the "A" of "Ann". Three characters were there, so 17 of the 26 typed
    // ones fit, a to q, in front of the remaining "nn".
    EXPECT_EQ(program.text(nameBoxId(1)), L"Aabcdefghijklmnopqnn");

    // The limit of an edit control binds typing, not text set by the program, so names of 25 and
    // 21 characters both show whole.
    EXPECT_EQ(program.text(nameBoxId(2)), shown(name25));
    EXPECT_EQ(program.text(nameBoxId(3)), L"Sir Bartholomew Crane");
    ::SendMessageW(program.control(nameBoxId(2)), EM_SETSEL, 10, 10);
    program.type(nameBoxId(2), L"zz");
    EXPECT_EQ(program.text(nameBoxId(2)), shown(name25));
    program.type(nameBoxId(2), L"\b");
    program.type(nameBoxId(2), L"zz");
    // The backspace at position 10 removed the "j". The 24 characters left are still over the
    // limit, so the second "zz" is refused like the first.
    EXPECT_EQ(program.text(nameBoxId(2)), L"Abcdefghiklmnopqrstuvwxy");
}

class LineRules : public WindowsProgram, public ::testing::WithParamInterface<LineRuleCase> {};

// Names the player leaves alone go back to the file byte for byte, whatever
// they hold.
TEST_P(LineRules, FillTheBoxesAsTheReaderReadsTheFileAndSaveUntouchedNamesByteForByte)
{
    m_game.write("brackwater.dat", GetParam().bytes);
    Rosterly& program = start();

    EXPECT_TRUE(m_startBoxes.empty());
    ASSERT_EQ(boxCount(program), 16);
    std::vector<std::string> expected = GetParam().names;
    // A case lists only the names its file yields; the slots after them are expected to show empty
    // boxes.
    expected.resize(16);
    for (int slot = 1; slot <= 16; ++slot)
        EXPECT_EQ(program.text(nameBoxId(slot)),
                  shown(expected[static_cast<std::size_t>(slot - 1)]))
            << "slot " << slot;

    expectBox(program.click(kSalvaId), L"The names were saved to dat\\names.dat.", false);
    // Reading the saved file back compares names as bytes, so a byte changed on its way through
    // the edit box shows up here.
    const NamesFile saved = readNamesFile(m_game / "dat" / "names.dat");
    EXPECT_EQ(saved.heading, GetParam().heading);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(slotName(saved.lines[i]), expected[i]) << "slot " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Cases, LineRules, ::testing::ValuesIn(lineRuleCases()), ByLabel());

// One way for loading to fail: what to set up in the folder, the text of the error box, and how
// many name boxes exist afterwards.
struct StartFailure {
    const char* label;
    std::function<std::optional<HANDLE>(GameFolder&)>
        prepare; // a handle to hold while the program starts
    const wchar_t* message;
    // FormCreate reads a name before it makes that slot's box, so this is the number of names read
    // before the failure.
    int boxes;
};

// A share mode of 0 makes every other attempt to open the file fail with error 32, a sharing
// violation, until the caller closes the handle.
HANDLE holdWithoutSharing(const std::filesystem::path& file)
{
    return ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
}

class StartFails : public WindowsProgram, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFails, WithAnErrorBoxBeforeTheWindowThenTheBoxesMadeSoFar)
{
    const std::optional<HANDLE> held = GetParam().prepare(m_game);
    Rosterly& program = start();
    // The lock is released only after start() has returned, when the window is up and the attempt
    // to load is over.
    if (held)
        ::CloseHandle(*held);

    expectBox(m_startBoxes, GetParam().message, true);
    EXPECT_EQ(boxCount(program), GetParam().boxes);
    EXPECT_TRUE(::IsWindowVisible(program.window()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFails,
    ::testing::Values(
        StartFailure{"no_names_file", [](GameFolder&) { return std::optional<HANDLE>(); },
                     L"File not found.", 0},
        StartFailure{"original_held_without_sharing",
                     [](GameFolder& game) {
                         game.write("brackwater.dat", sampleFile());
                         return std::optional<HANDLE>(holdWithoutSharing(game / "brackwater.dat"));
                     },
                     L"I/O error 32.", 0},
        StartFailure{"line_too_long_for_a_name",
                     [](GameFolder& game) {
                         game.write("brackwater.dat",
                                    crlfFile("H", {"*Ann", "*" + std::string(70000, 'x')}));
                         return std::optional<HANDLE>();
                     },
                     L"Line 3 of brackwater.dat is longer than 65536 bytes, too long to hold a "
                     L"name; the file was "
                     L"left as it is.",
                     1}),
    ByLabel());

TEST_F(WindowsProgram, SavesTheNamesInCodePage1252KeepingHeadingMarkersAndTheReplacedFile)
{
    std::vector<std::string> lines = starred(kNames);
    lines[1] = "+\x81\x8d\x8f\x90\x9d \x80\x9f\xff"; // bytes only a full code page round-trips
    // A line with no marker at all, and after it a marker with no name: saving has to treat the
    // two differently.
    lines[2] = "";
    lines[3] = "#";
    m_game.write("brackwater.dat", crlfFile("Heading \xe9", lines));
    std::filesystem::create_directory(m_game / "dat");
    m_game.write("dat/names.dat.rosterly-Ab12Cd", "left by a crash");
    m_game.write("dat/names.dat.backup", "the player's own");
    Rosterly& program = start();
    // The curly quotes and the euro sign lie outside Latin-1 but have bytes in code page 1252:
    // 0x93, 0x94 and 0x80.
    program.setText(nameBoxId(5), L"Hettie \u201cLark\u201d \u20ac");

    expectBox(program.click(kSalvaId), L"The names were saved to dat\\names.dat.", false);

    // The empty line is written back with a "*", while the lone "#" of the next line stays as it
    // was.
    lines[2] = "*";
    lines[4] = "*Hettie \x93Lark\x94 \x80";
    const std::string first = crlfFile("Heading \xe9", lines);
    // There was no dat/names.dat to replace at this first save, so the list below has no names.bak
    // yet.
    EXPECT_EQ(m_game.read("dat/names.dat"), first);
    // A file named like an earlier version's leftover but holding no copy of
    // the names is not the program's to remove.
    EXPECT_EQ(
        m_game.list("dat"),
        (std::vector<std::string>{"names.dat", "names.dat.backup", "names.dat.rosterly-Ab12Cd"}));

    program.setText(nameBoxId(16), L"Ottoline");
    expectBox(program.click(kSalvaId), L"The names were saved to dat\\names.dat.", false);
    // The second save replaces a file, and the backup must hold that file's exact bytes, not the
    // names as they were loaded.
    EXPECT_EQ(m_game.read("dat/names.bak"), first);
    lines[15] = "*Ottoline";
    EXPECT_EQ(m_game.read("dat/names.dat"), crlfFile("Heading \xe9", lines));
    EXPECT_EQ(m_game.list("dat"),
              (std::vector<std::string>{"names.bak", "names.dat", "names.dat.backup",
                                        "names.dat.rosterly-Ab12Cd"}));
}

// What the names editor says and writes is tested with it (and the Win32
// file access directly); here, that each button is wired to it.
TEST_F(WindowsProgram, RevertMakesTheBoxesThatLoadingNeverReachedOrSaysWhyItCannot)
{
    Rosterly& program = start();
    ASSERT_EQ(boxCount(program), 0);

    // A failed revert shows its notice and returns before it touches a box, so the count stays at
    // 0.
    expectBox(program.click(kAnnullaId),
              L"The original names could not be read from brackwater.dat: File not found.", true);
    EXPECT_EQ(boxCount(program), 0);

    // The file appears while the program is running, so revert has to read it afresh at the click
    // and not rely on what happened at start.
    m_game.write("brackwater.dat", sampleFile());
    EXPECT_TRUE(program.click(kAnnullaId).empty());
    ASSERT_EQ(boxCount(program), 16);
    EXPECT_EQ(program.text(nameBoxId(16)), L"Otto");
    // A box made late by revert goes through the same makeBox as one made by loading, so box 16
    // lands in row 8, at top 32 * 8 = 256.
    EXPECT_TRUE(sameRect(placeOf(program.control(nameBoxId(16))), 240, 256, 121, 21));
    EXPECT_TRUE(::IsWindowVisible(program.control(nameBoxId(16))));
    EXPECT_EQ(windowText(::GetWindow(program.control(nameBoxId(16)), GW_HWNDPREV)), L"Suspect 16");
}

TEST_F(WindowsProgram, AfterLoadingFailsAtLineFourRevertThenSaveReplacesTheFile)
{
    const std::string broken = crlfFile("H", {"*Ann", "*Bo", "*" + std::string(70000, 'x')});
    m_game.write("brackwater.dat", sampleFile());
    std::filesystem::create_directory(m_game / "dat");
    m_game.write("dat/names.dat", broken);
    Rosterly& program = start();
    ASSERT_EQ(m_startBoxes.size(), 1u);
    // Two boxes, for Ann and Bo, show that dat/names.dat was read in preference to brackwater.dat,
    // which would have filled all sixteen.
    EXPECT_EQ(boxCount(program), 2);

    EXPECT_TRUE(program.click(kAnnullaId).empty());
    expectBox(program.click(kSalvaId), L"The names were saved to dat\\names.dat.", false);

    // After a revert the whole file comes from the original, heading included: "Halvercourt
    // suspects" replaces the "H" of the broken file.
    EXPECT_EQ(m_game.read("dat/names.dat"), sampleFile());
    EXPECT_EQ(m_game.read("dat/names.bak"), broken);
}

TEST_F(WindowsProgram, AboutShowsItsTextInABoxTitledRosterlyWithOnlyOk)
{
    m_game.write("brackwater.dat", sampleFile());
    Rosterly& program = start();

    const auto seen = program.click(kButton2Id);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, L"Rosterly");
    // Only two phrases are looked for, so the rest of the wording can change without breaking the
    // test.
    EXPECT_NE(seen[0].text.find(L"Halvercourt"), std::wstring::npos);
    EXPECT_NE(seen[0].text.find(L"dat\\names.bak"), std::wstring::npos);
    EXPECT_TRUE(seen[0].informationIcon);
    EXPECT_EQ(seen[0].buttons, std::vector<std::wstring>{L"OK"});
}

// The small set that also runs against the 32-bit program, where every
// start of a program under the emulator is slow.
TEST(Essentials, LoadsSavesAndExitsWithStatusOne)
{
    // These tests use no fixture, so the order of declaration matters here too: the folder must be
    // declared first to outlive the program.
    GameFolder game;
    game.write("brackwater.dat", sampleFile());
    Rosterly program(game.path());
    EXPECT_TRUE(program.waitForWindow().empty());
    EXPECT_EQ(program.text(nameBoxId(9)), L"Cosmo R\u00e9ville");
    EXPECT_TRUE(sameRect(placeOf(program.control(nameBoxId(16))), 240, 256, 121, 21));
    program.setText(nameBoxId(1), L"Edmund \u20ac");

    expectBox(program.click(kSalvaId), L"The names were saved to dat\\names.dat.", false);
    std::vector<std::string> lines = starred(kNames);
    lines[0] = "*Edmund \x80";
    EXPECT_EQ(game.read("dat/names.dat"), crlfFile("Halvercourt suspects", lines));

    EXPECT_TRUE(program.click(kButton1Id).empty());
    // Button1Click sets the exit code to 1 before it destroys the window, and WM_DESTROY posts
    // that code with the quit message that ends the message loop.
    EXPECT_EQ(program.exitCode(), 1u);
}

TEST(Essentials, ClosingTheWindowEndsWithStatusZero)
{
    GameFolder game;
    game.write("brackwater.dat", sampleFile());
    Rosterly program(game.path());
    program.waitForWindow();

    program.close();

    // Closing the window does not pass through Button1Click, so the status tells the two ways out
    // apart.
    EXPECT_EQ(program.exitCode(), 0u);
}

} // namespace
} // namespace rosterly::testing

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own options from argv, so only the program's path may
    // be left.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [gtest options] PATH-OF-ROSTERLY.EXE\n", argv[0]);
        return 2;
    }
    std::string path = argv[1];
    // A Unix path from the build, under Wine, is on drive Z:.
    if (!path.empty() && path.front() == '/')
        path = "Z:" + path;
    // The slashes are turned after the drive is added, since the check above looks for a leading
    // '/': /build/rosterly.exe becomes Z:\build\rosterly.exe.
    for (char& character : path)
        character = character == '/' ? '\\' : character;
    // Each char becomes one wide character, so the path has to be ASCII. It must be set before the
    // tests run, as the fixtures read it.
    rosterly::testing::g_rosterlyProgram.assign(path.begin(), path.end());
    return RUN_ALL_TESTS();
}
