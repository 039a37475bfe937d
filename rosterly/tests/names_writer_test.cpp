#include "names_writer.h"

#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

namespace rosterly {
namespace {

using testing::FailingCase;
using testing::listDirectory;
using testing::PrintTo;
using testing::readFile;
using testing::ReplacingAFile;
using testing::ScratchDirectory;
using testing::Unprivileged;
using testing::writeFile;

std::array<char, kSlotCount> allMarkers(char marker)
{
    std::array<char, kSlotCount> markers{};
    markers.fill(marker);
    return markers;
}

TEST(FormatNamesFile, WritesTheHeadingThenMarkerAndNamePerSlotWithCrLf)
{
    std::array<std::string, kSlotCount> names;
    names[0] = "Ann";
    names[15] = "Zed";
    auto markers = allMarkers('*');
    markers[1] = '+';

    EXPECT_EQ(formatNamesFile("Head", markers, names),
              "Head\r\n*Ann\r\n+\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*"
              "\r\n*Zed\r\n");
}

TEST(FitsOnALine, RefusesOnlyCarriageReturnAndCtrlZ)
{
    EXPECT_TRUE(fitsOnALine(""));
    EXPECT_TRUE(fitsOnALine("Caf\xe9 with\nLF \x81\xff"));
    EXPECT_FALSE(fitsOnALine("A\rB"));
    EXPECT_FALSE(fitsOnALine("A\x1a"));
}

TEST_F(ReplacingAFile, CreatesTheDirectoryAndWhatItWritesReadsBackByteForByte)
{
    std::array<std::string, kSlotCount> names;
    for (int slot = 0; slot < kSlotCount; ++slot)
        names[static_cast<std::size_t>(slot)]
            = std::string(1, static_cast<char>(0x80 + slot)) + "\n name";
    auto markers = allMarkers('*');
    markers[3] = '\n';

    replaceFile(m_target, formatNamesFile("Heading \xff", markers, names), m_backup);

    const NamesFile back = readNamesFile(chooseNamesFile());
    EXPECT_EQ(back.heading, "Heading \xff");
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(slotName(back.lines[i]), names[i]);
        EXPECT_EQ(slotMarker(back.lines[i]), markers[i]);
    }
    EXPECT_EQ(listDirectory("dat"), std::vector<std::string>{"names.dat"});
}

TEST_F(ReplacingAFile, KeepsTheFileItReplacesAsTheBackup)
{
    replaceFile(m_target, "first", m_backup);
    EXPECT_FALSE(std::filesystem::exists(m_backup)) << "nothing was replaced";

    replaceFile(m_target, "second", m_backup);
    replaceFile(m_target, "third", m_backup);

    EXPECT_EQ(readFile(m_target), "third");
    EXPECT_EQ(readFile(m_backup), "second");
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
}

class ReplacingFails : public ReplacingAFile,
                       public ::testing::WithParamInterface<testing::FailingCase> {};

TEST_P(ReplacingFails, LeavesTheOldFileAndNoTemporaryBehind)
{
    GetParam().prepare();
    const auto before = listDirectory(".");
    const bool hadTarget = std::filesystem::is_regular_file(m_target);
    const auto beforeInDat = std::filesystem::is_directory("dat") ? listDirectory("dat") : before;

    {
        const Unprivileged unprivileged;
        try {
            replaceFile(m_target, "new names", m_backup);
            FAIL() << "replaceFile succeeded";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), GetParam().message);
        }
    }

    EXPECT_EQ(listDirectory("."), before);
    if (std::filesystem::is_directory("dat")) {
        EXPECT_EQ(listDirectory("dat"), beforeInDat);
    }
    if (hadTarget) {
        EXPECT_EQ(readFile(m_target), "old names");
    }
}

std::vector<FailingCase> failingCases()
{
    std::vector<FailingCase> cases
        = {{"dat_is_a_file", [] { writeFile("dat", "not a directory"); }, "Invalid filename"},
           {"target_is_a_directory", [] { std::filesystem::create_directories("dat/names.dat"); },
            "File access denied"}};
    // Read-only by the player's choice, in a folder anyone may write to.
    cases.push_back({"read_only_target",
                     [] {
                         std::filesystem::create_directory("dat");
                         std::filesystem::permissions("dat", std::filesystem::perms::all);
                         writeFile("dat/names.dat", "old names");
                         testing::makeReadOnly("dat/names.dat");
                     },
                     "it is marked read-only"});
#ifndef _WIN32
    cases.push_back({"read_only_directory", testing::makeReadOnlySavedNames, "File access denied"});
    cases.push_back(
        {"directory_cannot_be_created", [] { testing::makeReadOnly("."); }, "File access denied"});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacingFails, ::testing::ValuesIn(failingCases()),
                         rosterly::testing::ByLabel());

// The save's steps over a fake system that fails at one of them: what each
// failure leaves is the same on every system.

enum class Step { kNone, kOpen, kCreate, kWrite, kFlush, kReplace, kReplaceHalfWay, kBackup };

class FakeFiles : public SaveSystem {
public:
    explicit FakeFiles(Step failing) : m_failing(failing) {}

    std::map<std::string, std::string> files;
    bool readOnly = false;
    bool linkToNothing = false;
    bool leadsOutside = false;

    static std::string key(const std::filesystem::path& path)
    {
        return (path.is_absolute() ? path : game() / path).lexically_normal().generic_string();
    }
    static std::filesystem::path game() { return std::filesystem::current_path() / "game"; }

    std::filesystem::path finalFolder(const std::filesystem::path& folder) override
    {
        return (game() / folder).lexically_normal();
    }
    void makeFolder(const std::filesystem::path& /*folder*/) override {}
    FileFacts inspect(const std::filesystem::path& file) override
    {
        fail(Step::kOpen);
        FileFacts facts;
        facts.finalPath = leadsOutside ? std::filesystem::current_path() / "elsewhere" / "names.dat"
                                       : std::filesystem::path(key(file));
        if (linkToNothing)
            facts.kind = FileFacts::Kind::kLinkToNothing;
        else if (files.contains(key(file)))
            facts.kind = FileFacts::Kind::kFile;
        facts.readOnly = readOnly;
        return facts;
    }
    bool createNew(const std::filesystem::path& file) override
    {
        fail(Step::kCreate);
        if (files.contains(key(file)))
            return false;
        m_new = key(file);
        files[m_new];
        return true;
    }
    void write(std::string_view bytes) override
    {
        if (m_failing == Step::kWrite) {
            files[m_new] += bytes.substr(0, bytes.size() / 2); // the disk filled up half-way
            throw IoError(kDiskFull);
        }
        files[m_new] += bytes;
    }
    void flush() override { fail(Step::kFlush); }
    void takeAccessOf(const std::filesystem::path& /*file*/) override {}
    void closeNew() noexcept override { m_new.clear(); }
    void replace(const std::filesystem::path& file, const std::filesystem::path& replacement,
                 const std::filesystem::path& kept) override
    {
        fail(Step::kReplace);
        files[key(kept)] = files.at(key(file));
        files.erase(key(file));
        fail(Step::kReplaceHalfWay); // as ReplaceFileW may: the file moved, not the replacement
        files[key(file)] = files.at(key(replacement));
        files.erase(key(replacement));
    }
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (key(to) == key("dat/names.bak"))
            fail(Step::kBackup);
        if (!files.contains(key(from)))
            throw IoError(kAccessDenied);
        files[key(to)] = files.at(key(from));
        files.erase(key(from));
    }
    bool exists(const std::filesystem::path& file) noexcept override
    {
        return files.contains(key(file));
    }
    void remove(const std::filesystem::path& file) noexcept override { files.erase(key(file)); }
    void removeUnheld(const std::filesystem::path& folder,
                      const std::function<bool(const std::filesystem::path&)>& isLeftover) override
    {
        std::erase_if(files, [&](const auto& entry) {
            const std::filesystem::path path = entry.first;
            return path.parent_path() == key(folder) && isLeftover(path) && entry.first != m_new;
        });
    }

    static constexpr int kDiskFull = 28;

private:
    void fail(Step step) const
    {
        if (m_failing == step)
            throw IoError(kAccessDenied);
    }

    Step m_failing;
    std::string m_new;
};

struct StepCase {
    const char* label;
    Step failing;
    void (*prepare)(FakeFiles&);
    const char* names; // dat/names.dat afterwards
    const char* backup; // dat/names.bak afterwards, nullptr where there is none
    const char* message; // nullptr when the save succeeds
    bool leftoverStays = false; // a crash's temporary file
};

class SavingStepByStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(SavingStepByStep, LeavesTheFileAndTheBackupAsTheyWereUnlessItSucceeds)
{
    FakeFiles fake(GetParam().failing);
    fake.files[FakeFiles::key("dat/names.dat")] = "old names";
    fake.files[FakeFiles::key("dat/names.bak")] = "old backup";
    fake.files[FakeFiles::key("dat/names.dat.rosterly-Crash1")] = "left by a crash";
    if (GetParam().prepare)
        GetParam().prepare(fake);

    std::string message;
    try {
        replaceFile("dat/names.dat", "new names", "dat/names.bak", fake);
    } catch (const std::exception& failure) {
        message = failure.what();
    }

    EXPECT_EQ(message, GetParam().message ? GetParam().message : "");
    std::map<std::string, std::string> expected;
    if (GetParam().names)
        expected[FakeFiles::key("dat/names.dat")] = GetParam().names;
    if (GetParam().backup)
        expected[FakeFiles::key("dat/names.bak")] = GetParam().backup;
    if (GetParam().leftoverStays) // refused before leftovers are looked for
        expected[FakeFiles::key("dat/names.dat.rosterly-Crash1")] = "left by a crash";
    EXPECT_EQ(fake.files, expected);
}

const std::string kDenied = ioErrorMessage(kAccessDenied);
const std::string kDiskFull = ioErrorMessage(FakeFiles::kDiskFull);

INSTANTIATE_TEST_SUITE_P(
    Cases, SavingStepByStep,
    ::testing::Values(
        StepCase{"succeeds", Step::kNone, nullptr, "new names", "old names", nullptr},
        StepCase{"first_save", Step::kNone,
                 [](FakeFiles& fake) {
                     fake.files.erase(FakeFiles::key("dat/names.dat"));
                     fake.files.erase(FakeFiles::key("dat/names.bak"));
                 },
                 "new names", nullptr, nullptr},
        StepCase{"open_fails", Step::kOpen, nullptr, "old names", "old backup", kDenied.c_str(),
                 true},
        StepCase{"create_fails", Step::kCreate, nullptr, "old names", "old backup",
                 kDenied.c_str()},
        StepCase{"write_fails", Step::kWrite, nullptr, "old names", "old backup",
                 kDiskFull.c_str()},
        StepCase{"flush_fails", Step::kFlush, nullptr, "old names", "old backup", kDenied.c_str()},
        StepCase{"replace_fails", Step::kReplace, nullptr, "old names", "old backup",
                 kDenied.c_str()},
        StepCase{"replace_fails_half_way", Step::kReplaceHalfWay, nullptr, "old names",
                 "old backup", kDenied.c_str()},
        StepCase{"backup_fails", Step::kBackup, nullptr, "old names", "old backup",
                 kDenied.c_str()},
        StepCase{"read_only", Step::kNone, [](FakeFiles& fake) { fake.readOnly = true; },
                 "old names", "old backup", "it is marked read-only", true},
        StepCase{"link_to_nothing", Step::kNone,
                 [](FakeFiles& fake) {
                     fake.linkToNothing = true;
                     fake.files.erase(FakeFiles::key("dat/names.dat"));
                 },
                 nullptr, "old backup", "it is a link to a file that does not exist", true},
        StepCase{"leads_outside", Step::kNone, [](FakeFiles& fake) { fake.leadsOutside = true; },
                 "old names", "old backup", "it leads outside the game's folder", true}),
    rosterly::testing::ByLabel());

} // namespace
} // namespace rosterly
