#include "names_writer.h"

#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <utility>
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

// The save's steps over a fake system that fails at one of them, or whose
// process dies after a number of steps: what each leaves is the same on
// every system.

enum class Step {
    kNone,
    kRecord, // the record's write
    kOpen,
    kCreate,
    kWrite,
    kFlush,
    kReplace,
    kReplaceHalfWay,
    kBackup,
    kPutBack, // the rollback's rename of the kept file back to names.dat
    kSync
};

const std::filesystem::path kDatName = "dat/names.dat";

// The process died: thrown at the step it died before, and at every call
// after, so that no step of a clean-up runs.
struct Died {};

// What the fake processes share: the files, the folder's lock, and the
// file system's clock, which stamps each file as it takes a name or bytes.
struct Disk {
    std::map<std::string, std::string> files;
    // Symbolic links, each to the path it gives (relative to its folder or
    // absolute); only files are linked, not folders.
    std::map<std::string, std::string> links;
    std::set<std::string> readOnly;
    std::map<std::string, std::chrono::nanoseconds> changed;
    std::chrono::nanoseconds now{};
    bool locked = false;

    // Where the path leads, every link of a chain followed, and whether a
    // link was.
    std::pair<std::string, bool> resolve(std::string path) const
    {
        bool followed = false;
        for (int hop = 0; hop < 40 && links.contains(path); ++hop) {
            const std::filesystem::path to = links.at(path);
            path = (to.is_absolute() ? to : std::filesystem::path(path).parent_path() / to)
                       .lexically_normal()
                       .generic_string();
            followed = true;
        }
        return {path, followed};
    }

    void stamp(const std::string& file)
    {
        now += std::chrono::nanoseconds(1);
        changed[file] = now;
    }
};

class FakeFiles : public SaveSystem {
    Disk m_ownDisk; // first: the files below refer to it

public:
    explicit FakeFiles(Step failing = Step::kNone) : FakeFiles(m_ownDisk, failing) {}
    // A second step that fails as well: a rollback's.
    Step alsoFailing = Step::kNone;
    FakeFiles(Disk& disk, Step failing = Step::kNone)
        : files(disk.files), m_disk(disk), m_failing(failing)
    {}

    std::map<std::string, std::string>& files;
    bool readOnly = false;
    bool linkToNothing = false;
    bool leadsOutside = false;
    bool noDriveLetters = false; // a volume without one: that naming fails
    bool noFreeName = false;
    FolderLock::State locking = FolderLock::State::kHeld;
    // ReplaceFileW moves the file away, then the replacement in; POSIX
    // links the file under the name kept, then renames the replacement in.
    bool replacesAsPosix = false;
    int stepsBeforeDying = -1; // none: the process lives
    std::vector<std::string> steps; // the steps done, for the failure's text
    std::string diedBefore;

    static std::string key(const std::filesystem::path& path)
    {
        return (path.is_absolute() ? path : game() / path).lexically_normal().generic_string();
    }
    static std::filesystem::path game() { return std::filesystem::current_path() / "game"; }

    std::filesystem::path finalFolder(const std::filesystem::path& folder,
                                      VolumeNaming naming) override
    {
        name(naming);
        return (game() / folder).lexically_normal();
    }
    bool makeFolder(const std::filesystem::path& /*folder*/) override
    {
        alive();
        return false;
    }
    void syncFolder(const std::filesystem::path& /*folder*/) override
    {
        fail(Step::kSync, kDiskError);
        synced = true;
    }
    FileFacts inspect(const std::filesystem::path& file, VolumeNaming naming) override
    {
        fail(Step::kOpen);
        name(naming);
        FileFacts facts;
        const auto [final, followed] = m_disk.resolve(key(file));
        facts.finalPath = leadsOutside ? std::filesystem::current_path() / "elsewhere" / "names.dat"
                                       : std::filesystem::path(final);
        const bool forcedToNothing = linkToNothing && key(file) == key("dat/names.dat");
        if (forcedToNothing || (followed && !files.contains(final)))
            facts.kind = FileFacts::Kind::kLinkToNothing;
        else if (files.contains(final))
            facts.kind = FileFacts::Kind::kFile;
        facts.readOnly = readOnly;
        return facts;
    }
    FolderLock lockFolder(const std::filesystem::path& /*folder*/,
                          std::chrono::milliseconds /*wait*/) override
    {
        alive();
        if (locking != FolderLock::State::kHeld)
            return {locking, nullptr};
        if (m_disk.locked)
            return {FolderLock::State::kBusy, nullptr};
        return {FolderLock::State::kHeld, std::make_unique<Hold>(m_disk)};
    }
    std::unique_ptr<OpenFile> createNew(const std::filesystem::path& file) override
    {
        if (!isSaveFileFor(kDatName, "record", file))
            fail(Step::kCreate);
        if (noFreeName || files.contains(key(file)) || m_disk.links.contains(key(file)))
            return nullptr;
        step("create " + file.filename().string());
        files[key(file)];
        m_disk.stamp(key(file));
        return std::make_unique<File>(*this, key(file));
    }
    std::string read(const std::filesystem::path& file) override
    {
        alive();
        const auto final = m_disk.resolve(key(file)).first;
        if (!files.contains(final))
            throw IoError(kAccessDenied);
        return files.at(final);
    }
    void replace(const std::filesystem::path& file, const std::filesystem::path& replacement,
                 const std::filesystem::path& kept) override
    {
        fail(Step::kReplace);
        step(replacesAsPosix ? "link the file as the name kept" : "move the file away");
        files[key(kept)] = files.at(key(file));
        m_disk.stamp(key(kept));
        if (!replacesAsPosix)
            files.erase(key(file));
        fail(Step::kReplaceHalfWay); // as ReplaceFileW may: the file moved, not the replacement
        step("move the new file in");
        files[key(file)] = files.at(key(replacement));
        m_disk.stamp(key(file));
        files.erase(key(replacement));
    }
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (key(to) == key("dat/names.bak"))
            fail(Step::kBackup, backupError);
        if (key(to) == key(kDatName) && isSaveFileFor(kDatName, "old", from))
            fail(Step::kPutBack, kDiskError);
        const bool link = m_disk.links.contains(key(from));
        if (!files.contains(key(from)) && !link)
            throw IoError(kAccessDenied);
        if (m_disk.readOnly.contains(key(to)))
            throw IoError(kAccessDenied); // as MoveFileExW refuses
        step("rename " + from.filename().string() + " to " + to.filename().string());
        // The name itself moves, a link's as a file's, replacing either.
        files.erase(key(to));
        m_disk.links.erase(key(to));
        if (link) {
            m_disk.links[key(to)] = m_disk.links.at(key(from));
            m_disk.links.erase(key(from));
        } else {
            files[key(to)] = files.at(key(from));
            files.erase(key(from));
        }
        m_disk.stamp(key(to));
    }
    bool makeWritable(const std::filesystem::path& file) override
    {
        alive();
        if (!m_disk.readOnly.contains(key(file)))
            return false;
        step("make " + file.filename().string() + " writable");
        m_disk.readOnly.erase(key(file));
        return true;
    }
    std::optional<std::chrono::nanoseconds>
    changedAt(const std::filesystem::path& file) noexcept override
    {
        if (!files.contains(key(file)) || !m_disk.changed.contains(key(file)))
            return std::nullopt;
        return m_disk.changed.at(key(file));
    }
    bool exists(const std::filesystem::path& file) noexcept override
    {
        return files.contains(key(file)) || m_disk.links.contains(key(file));
    }
    void remove(const std::filesystem::path& file) noexcept override
    {
        if (m_dead || !exists(file))
            return;
        try {
            step("remove " + file.filename().string());
        } catch (const Died&) {
            return;
        }
        files.erase(key(file));
        m_disk.links.erase(key(file));
    }
    std::vector<std::filesystem::path> list(const std::filesystem::path& folder) override
    {
        alive();
        std::vector<std::filesystem::path> found;
        for (const auto& [name, bytes] : files)
            if (std::filesystem::path(name).parent_path() == key(folder))
                found.emplace_back(name);
        for (const auto& [name, to] : m_disk.links)
            if (std::filesystem::path(name).parent_path() == key(folder))
                found.emplace_back(name);
        return found;
    }

    void markReadOnly(const std::filesystem::path& file) override
    {
        alive();
        m_disk.readOnly.insert(key(file));
    }
    std::string machineName() override { return machine; }
    bool replaceMayLeaveNameMissing() override { return !replacesAsPosix; }
    bool acrossFileSystems(int errorNumber) noexcept override
    {
        return errorNumber == kAcrossFileSystems;
    }
    int backupError = kAccessDenied;
    static constexpr int kAcrossFileSystems = 18;
    std::string machine = "here";
    // Runs before the step of that number, as a second process would.
    void between(int step, std::function<void()> action)
    {
        m_betweenStep = step;
        m_between = std::move(action);
    }
    bool died() const { return m_dead; }
    bool usedVolumeNames() const { return m_usedVolumeNames; }

    bool readOnlyNow(const std::filesystem::path& file) const
    {
        return m_disk.readOnly.contains(key(file));
    }
    // Time passes on the disk's clock.
    void later(std::chrono::nanoseconds time) { m_disk.now += time; }
    // The file as if it had just been written.
    void touch(const std::filesystem::path& file) { m_disk.stamp(key(file)); }
    bool synced = false;

    static constexpr int kDiskFull = 28;
    static constexpr int kDiskError = 1117;

private:
    class File : public OpenFile {
    public:
        File(FakeFiles& fake, std::string name) : m_fake(fake), m_name(std::move(name)) {}
        void write(std::string_view bytes) override
        {
            if (m_fake.m_failing == (isRecord() ? Step::kRecord : Step::kWrite)) {
                // the disk filled up half-way
                m_fake.files[m_name] += bytes.substr(0, bytes.size() / 2);
                throw IoError(kDiskFull);
            }
            m_fake.step("write");
            m_fake.files[m_name] += bytes;
            m_fake.m_disk.stamp(m_name);
        }
        void flush() override
        {
            if (!isRecord())
                m_fake.fail(Step::kFlush);
            m_fake.step("flush");
        }
        void takeAccessOf(const std::filesystem::path& /*file*/) override { m_fake.alive(); }

    private:
        bool isRecord() const { return isSaveFileFor(kDatName, "record", m_name); }
        FakeFiles& m_fake;
        std::string m_name;
    };

    class Hold : public FolderHold {
    public:
        explicit Hold(Disk& disk) : m_disk(disk) { m_disk.locked = true; }
        ~Hold() override { m_disk.locked = false; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Disk& m_disk;
    };

    void alive() const
    {
        if (m_dead)
            throw Died{};
    }
    // A step that changes the files: the process may die before it.
    void step(std::string what)
    {
        alive();
        if (m_between && m_stepsDone == m_betweenStep)
            std::exchange(m_between, nullptr)();
        if (m_stepsDone == stepsBeforeDying) {
            m_dead = true;
            diedBefore = what;
            throw Died{};
        }
        ++m_stepsDone;
        steps.push_back(std::move(what));
    }
    void fail(Step step, int error = kAccessDenied) const
    {
        alive();
        if (step != Step::kNone && (m_failing == step || alsoFailing == step))
            throw IoError(error);
    }
    void name(VolumeNaming naming)
    {
        if (naming == VolumeNaming::kDriveLetter && noDriveLetters)
            throw IoError(kAccessDenied);
        m_usedVolumeNames = m_usedVolumeNames || naming == VolumeNaming::kVolumeName;
    }

    Disk& m_disk;
    Step m_failing;
    int m_stepsDone = 0;
    int m_betweenStep = -1;
    std::function<void()> m_between;
    bool m_dead = false;
    bool m_usedVolumeNames = false;
};

struct StepCase {
    const char* label;
    Step failing;
    void (*prepare)(FakeFiles&);
    const char* names; // dat/names.dat afterwards
    const char* backup; // dat/names.bak afterwards, nullptr where there is none
    const char* message; // nullptr when the save succeeds
    bool recordStays = false; // and the file it names
};

const std::string kRecordCutShort = "dat/names.dat.rosterly-record-Crash2";
const std::string kKeptCutShort = "dat/names.dat.rosterly-old-Crash2";

// A save of "old names" cut short after they took names.dat's place, its
// kept file not yet the backup.
void recordCutShortAfterItTookEffect(FakeFiles& fake, const char* machine)
{
    fake.files[FakeFiles::key(kKeptCutShort)] = "older names";
    fake.touch(kKeptCutShort);
    fake.files[FakeFiles::key(kRecordCutShort)] = formatRecord(
        {machine, "dat/names.dat", "dat/names.bak", "dat/names.dat.rosterly-new-Crash2",
         kKeptCutShort, 9, hashOf("old names"), false});
    fake.touch(kRecordCutShort);
}

class SavingStepByStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(SavingStepByStep, LeavesTheFileAndTheBackupAsTheyWereUnlessItSucceeds)
{
    FakeFiles fake(GetParam().failing);
    fake.files[FakeFiles::key("dat/names.dat")] = "old names";
    fake.files[FakeFiles::key("dat/names.bak")] = "old backup";
    // Named as an earlier version named its new files, but no record names
    // it: it may be the player's, and stays.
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
    expected[FakeFiles::key("dat/names.dat.rosterly-Crash1")] = "left by a crash";
    if (GetParam().recordStays) {
        expected[FakeFiles::key(kRecordCutShort)] = fake.files[FakeFiles::key(kRecordCutShort)];
        expected[FakeFiles::key(kKeptCutShort)] = "older names";
    }
    EXPECT_EQ(fake.files, expected);
}

const std::string kDenied = ioErrorMessage(kAccessDenied);
const std::string kDiskFull = ioErrorMessage(FakeFiles::kDiskFull);
const std::string kBackupDenied = "names.bak could not be replaced: " + kDenied;
const std::string kRecordNotFinished
    = "the save cut short that names.dat.rosterly-record-Crash2 records could not be finished: "
    + kBackupDenied;
const std::string kAcross
    = "names.bak could not be replaced: the file the names were saved to is on another file "
      "system, and a save keeps the names it replaces by renaming them: "
    + ioErrorMessage(FakeFiles::kAcrossFileSystems);
const std::string kNotConfirmed = "the system did not confirm that they reached the disk: "
    + ioErrorMessage(FakeFiles::kDiskError);

INSTANTIATE_TEST_SUITE_P(Cases, SavingStepByStep,
                         ::testing::
                             Values(StepCase{"succeeds", Step::kNone, nullptr, "new names",
                                             "old names", nullptr},
                                    StepCase{"first_save", Step::kNone,
                                             [](FakeFiles& fake) {
                                                 fake.files.erase(FakeFiles::key("dat/names.dat"));
                                                 fake.files.erase(FakeFiles::key("dat/names.bak"));
                                             },
                                             "new names", nullptr, nullptr},
                                    StepCase{"open_fails", Step::kOpen, nullptr, "old names",
                                             "old backup", kDenied.c_str()},
                                    StepCase{"create_fails", Step::kCreate, nullptr, "old names",
                                             "old backup", kDenied.c_str()},
                                    StepCase{
                                        "no_free_temporary_name", Step::kNone,
                                        [](FakeFiles& fake) { fake.noFreeName = true; },
                                        "old names", "old backup",
                                        "no free name for a temporary file was found beside it"},
                                    StepCase{"record_write_fails", Step::kRecord, nullptr,
                                             "old names", "old backup", kDiskFull.c_str()},
                                    StepCase{"write_fails", Step::kWrite, nullptr, "old names",
                                             "old backup", kDiskFull.c_str()},
                                    StepCase{"flush_fails", Step::kFlush, nullptr, "old names",
                                             "old backup", kDenied.c_str()},
                                    StepCase{"replace_fails", Step::kReplace, nullptr, "old names",
                                             "old backup", kDenied.c_str()},
                                    StepCase{"replace_fails_half_way", Step::kReplaceHalfWay,
                                             nullptr, "old names", "old backup", kDenied.c_str()},
                                    StepCase{"backup_fails", Step::kBackup, nullptr, "old names",
                                             "old backup", kBackupDenied.c_str()},
                                    StepCase{"backup_on_another_file_system", Step::kBackup,
                                             [](FakeFiles& fake) {
                                                 fake.backupError = FakeFiles::kAcrossFileSystems;
                                             },
                                             "old names", "old backup", kAcross.c_str()},
                                    // The names are in place; only their reaching the disk is in
                                    // doubt.
                                    StepCase{"sync_fails", Step::kSync, nullptr, "new names",
                                             "old names", kNotConfirmed.c_str()},
                                    // A game folder copied from a disc: the backup is ours to
                                    // replace.
                                    StepCase{
                                        "backup_read_only", Step::kNone,
                                        [](FakeFiles& fake) { fake.markReadOnly("dat/names.bak"); },
                                        "new names", "old names", nullptr},
                                    StepCase{"read_only", Step::kNone,
                                             [](FakeFiles& fake) { fake.readOnly = true; },
                                             "old names", "old backup", "it is marked read-only"},
                                    StepCase{"link_to_nothing", Step::kNone,
                                             [](FakeFiles& fake) {
                                                 fake.linkToNothing = true;
                                                 fake.files.erase(FakeFiles::key("dat/names.dat"));
                                             },
                                             nullptr, "old backup",
                                             "it is a link to a file that does not exist"},
                                    StepCase{"leads_outside", Step::kNone,
                                             [](FakeFiles& fake) { fake.leadsOutside = true; },
                                             "old names", "old backup",
                                             "it leads outside the game's folder"},
                                    StepCase{"no_drive_letter", Step::kNone,
                                             [](FakeFiles& fake) { fake.noDriveLetters = true; },
                                             "new names", "old names", nullptr},
                                    // A volume without a drive letter: records are found by the volume's
        // name as well.
        StepCase{"no_drive_letter_record", Step::kNone,
                 [](FakeFiles& fake) {
                     fake.noDriveLetters = true;
                     recordCutShortAfterItTookEffect(fake, "here");
                 },
                 "new names", "old names", nullptr},
        StepCase{"no_drive_letter_leads_outside", Step::kNone,
                                             [](FakeFiles& fake) {
                                                 fake.noDriveLetters = true;
                                                 fake.leadsOutside = true;
                                             },
                                             "old names", "old backup",
                                             "it leads outside the game's folder"},
                                    // Without locks another save may be at work: a record (and the
                                    // files it names) is judged only once it is far older than this
                                    // save's own.
                                    StepCase{"no_locks", Step::kNone,
                                             [](FakeFiles& fake) {
                                                 fake.locking = FolderLock::State::kUnsupported;
                                                 recordCutShortAfterItTookEffect(fake, "here");
                                                 fake.later(std::chrono::minutes(59));
                                             },
                                             "new names", "old names", nullptr, true},
                                    StepCase{"no_locks_old_record", Step::kNone,
                                             [](FakeFiles& fake) {
                                                 fake.locking = FolderLock::State::kUnsupported;
                                                 recordCutShortAfterItTookEffect(fake, "here");
                                                 fake.later(std::chrono::hours(2));
                                             },
                                             "new names", "old names", nullptr},
                                    // The lock keeps apart the saves of one machine only: another's
                                    // fresh record stays, an old one is finished.
                                    StepCase{"record_cannot_be_finished", Step::kBackup,
                 [](FakeFiles& fake) { recordCutShortAfterItTookEffect(fake, "here"); },
                 "old names", "old backup", kRecordNotFinished.c_str(), true},
        StepCase{"another_machines_record", Step::kNone,
                                             [](FakeFiles& fake) {
                                                 recordCutShortAfterItTookEffect(fake, "there");
                                                 fake.later(std::chrono::minutes(59));
                                             },
                                             "new names", "old names", nullptr, true},
                                    StepCase{"another_machines_old_record", Step::kNone,
                                             [](FakeFiles& fake) {
                                                 recordCutShortAfterItTookEffect(fake, "there");
                                                 fake.later(std::chrono::hours(2));
                                             },
                                             "new names", "old names", nullptr},
                                    StepCase{
                                        "another_save_holds_the_folder", Step::kNone,
                                        [](FakeFiles& fake) {
                                            fake.locking = FolderLock::State::kBusy;
                                        },
                                        "old names", "old backup",
                                        "another save of the names in its folder has not ended"}),
                         rosterly::testing::ByLabel());

// Crashes, restarts and saves: "A" was saved last, "Z" is its backup. A save
// of "B" dies after a number of steps; the program starts again, loads and
// saves "C". A leftover is removed only when names.dat or names.bak holds
// its bytes, so the names last saved are never lost.

const std::string kDat = FakeFiles::key("dat/names.dat");
const std::string kBak = FakeFiles::key("dat/names.bak");

Disk savedAsA()
{
    Disk disk;
    disk.files[kDat] = "A";
    disk.files[kBak] = "Z";
    return disk;
}

// Whether the bytes are in names.dat, names.bak or a replaced file kept
// under a temporary name: where a save finds them.
bool keeps(const Disk& disk, const std::string& bytes)
{
    return std::any_of(disk.files.begin(), disk.files.end(), [&](const auto& file) {
        return file.second == bytes
            && (file.first == kDat || file.first == kBak || isSaveFileFor(kDat, "old", file.first));
    });
}

// What a start loads: names.dat, or the game's own names where it is missing.
std::string startShows(const Disk& disk)
{
    return disk.files.contains(kDat) ? disk.files.at(kDat) : "the game's own";
}

std::string saveDying(Disk& disk, const char* bytes, int stepsBeforeDying, bool posix)
{
    FakeFiles fake(disk);
    fake.replacesAsPosix = posix;
    fake.stepsBeforeDying = stepsBeforeDying;
    try {
        replaceFile("dat/names.dat", bytes, "dat/names.bak", fake);
    } catch (const Died&) {}
    EXPECT_FALSE(disk.locked) << "a dead process holds no lock";
    return fake.diedBefore;
}

struct CrashCase {
    const char* label;
    bool posix; // how the system replaces (else as ReplaceFileW)
    int stepsBeforeDying;
    const char* diedBefore; // the step, for reading the table
    const char* startShows;
    const char* backupAfterSavingC;
    bool restored; // the start put names.dat back
};

class CrashThenSaveAgain : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashThenSaveAgain, KeepsTheNamesLastSaved)
{
    const CrashCase& c = GetParam();
    Disk disk = savedAsA();
    FakeFiles dying(disk);
    dying.replacesAsPosix = c.posix;
    dying.stepsBeforeDying = c.stepsBeforeDying;
    try {
        replaceFile("dat/names.dat", "B", "dat/names.bak", dying);
    } catch (const Died&) {}
    EXPECT_TRUE(dying.diedBefore.starts_with(c.diedBefore)) << dying.diedBefore;
    EXPECT_EQ(dying.died(), *c.diedBefore != '\0');
    EXPECT_TRUE(keeps(disk, dying.died() ? "A" : "B"));

    FakeFiles restarted(disk);
    const auto restoredAtStart = restoreCutShort("dat/names.dat", "dat/names.bak", restarted);
    EXPECT_EQ(startShows(disk), c.startShows);
    EXPECT_EQ(!restoredAtStart.empty(), c.restored);
    const SaveReport report = replaceFile("dat/names.dat", "C", "dat/names.bak", restarted);

    EXPECT_TRUE(report.restoredFrom.empty()) << "put back at start already";
    EXPECT_EQ(disk.files,
              (std::map<std::string, std::string>{{kDat, "C"}, {kBak, c.backupAfterSavingC}}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CrashThenSaveAgain,
    ::testing::Values(
        CrashCase{"windows_record", false, 0, "create names.dat.rosterly-record", "A", "A", false},
        CrashCase{"windows_record_write", false, 1, "write", "A", "A", false},
        CrashCase{"windows_create", false, 3, "create names.dat.rosterly-new", "A", "A", false},
        CrashCase{"windows_write", false, 4, "write", "A", "A", false},
        CrashCase{"windows_flush", false, 5, "flush", "A", "A", false},
        CrashCase{"windows_move_away", false, 6, "move the file away", "A", "A", false},
        CrashCase{"windows_move_in", false, 7, "move the new file in", "A", "A", true},
        CrashCase{"windows_backup", false, 8, "rename", "B", "B", false},
        CrashCase{"windows_record_removal", false, 9, "remove names.dat.rosterly-record", "B", "B",
                  false},
        CrashCase{"windows_lives", false, 10, "", "B", "B", false},
        CrashCase{"posix_link", true, 6, "link the file as the name kept", "A", "A", false},
        CrashCase{"posix_move_in", true, 7, "move the new file in", "A", "A", false},
        CrashCase{"posix_backup", true, 8, "rename", "B", "B", false},
        CrashCase{"posix_lives", true, 10, "", "B", "B", false}),
    rosterly::testing::ByLabel());

// Two crashes in a row, each after any number of steps, then a save that
// lives: at every moment the names last saved are where a save finds them.
class TwoCrashes : public ::testing::TestWithParam<bool> {};

// Each assertion names the case itself rather than through SCOPED_TRACE: on
// Windows GoogleTest keeps a trace in a thread-local list watched by a thread
// of its own, and a second thread in this program makes 32-bit Wine under
// qemu 7.2 hang in a later save (see docs/testing.md).
TEST_P(TwoCrashes, NeverLoseTheNamesLastSaved)
{
    for (int first = 0; first <= 10; ++first) {
        for (int second = 0; second <= 20; ++second) {
            const std::string when = "first dies after " + std::to_string(first)
                + " steps, second after " + std::to_string(second);
            Disk disk = savedAsA();
            const bool firstLived = saveDying(disk, "B", first, GetParam()).empty();
            const std::string last = firstLived ? "B" : "A";
            ASSERT_TRUE(keeps(disk, last)) << when;
            FakeFiles dying(disk);
            dying.replacesAsPosix = GetParam();
            dying.stepsBeforeDying = second;
            std::string secondLast = last;
            try {
                replaceFile("dat/names.dat", "C", "dat/names.bak", dying);
                secondLast = "C";
            } catch (const Died&) {}
            ASSERT_TRUE(keeps(disk, secondLast)) << when;

            FakeFiles restarted(disk);
            replaceFile("dat/names.dat", "D", "dat/names.bak", restarted);
            EXPECT_EQ(disk.files.at(kDat), "D") << when;
            EXPECT_EQ(disk.files.size(), 2u) << "no leftover stays; " << when;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, TwoCrashes, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "posix" : "windows"; });

// A second save (another copy of the program, a double click) between each
// two steps of a save: it waits its turn and, the first not ending, refuses
// and changes nothing; the first save ends as if alone.
class SecondSave : public ::testing::TestWithParam<int> {};

TEST_P(SecondSave, BetweenTwoStepsChangesNothing)
{
    Disk disk = savedAsA();
    disk.files[FakeFiles::key("dat/names.bak.rosterly-Crash1")] = "A";
    FakeFiles first(disk);
    std::string secondSaid;
    first.between(GetParam(), [&] {
        const auto before = disk.files;
        FakeFiles second(disk);
        try {
            replaceFile("dat/names.dat", "C", "dat/names.bak", second);
        } catch (const std::exception& refused) {
            secondSaid = refused.what();
        }
        EXPECT_EQ(disk.files, before);
    });

    replaceFile("dat/names.dat", "B", "dat/names.bak", first);

    EXPECT_EQ(secondSaid, "another save of the names in its folder has not ended");
    EXPECT_EQ(disk.files, (std::map<std::string, std::string>{{kDat, "B"}, {kBak, "A"}}));
}

INSTANTIATE_TEST_SUITE_P(Steps, SecondSave, ::testing::Range(0, 11));

// The backup's rename failing after its read-only mark came off: the mark
// goes back, and the message names the backup.
TEST(SavingABackup, ThatFailsPutsTheReadOnlyMarkBack)
{
    FakeFiles fake(Step::kBackup);
    fake.files[FakeFiles::key("dat/names.dat")] = "old names";
    fake.files[FakeFiles::key("dat/names.bak")] = "old backup";
    fake.markReadOnly("dat/names.bak");

    std::string message;
    try {
        replaceFile("dat/names.dat", "new names", "dat/names.bak", fake);
    } catch (const IoError& failure) {
        message = failure.what();
    }

    EXPECT_EQ(message, kBackupDenied);
    EXPECT_TRUE(fake.readOnlyNow("dat/names.bak"));
    EXPECT_EQ(fake.files,
              (std::map<std::string, std::string>{{kDat, "old names"}, {kBak, "old backup"}}));
}

// A save whose rollback fails too: the message gives the first failure and
// says what each file holds, and the record it leaves lets the next save
// finish or undo it.
struct RollbackCase {
    const char* label;
    Step failing;
    bool posix;
    std::string message;
    const char* backupAfterNextSave;
};

class FailingRollback : public ::testing::TestWithParam<RollbackCase> {};

TEST_P(FailingRollback, ReportsTheFirstFailureAndWhatEachFileHolds)
{
    Disk disk = savedAsA();
    FakeFiles failing(disk, GetParam().failing);
    failing.alsoFailing = Step::kPutBack;
    failing.replacesAsPosix = GetParam().posix;
    std::string message;
    try {
        replaceFile(kDatName, "B", "dat/names.bak", failing);
    } catch (const std::exception& failure) {
        message = failure.what();
    }
    std::string kept;
    for (const auto& [name, bytes] : disk.files)
        if (isSaveFileFor(kDatName, "old", name))
            kept = std::filesystem::path(name).filename().string();
    ASSERT_FALSE(kept.empty());
    std::string expected = GetParam().message;
    expected.replace(expected.find("KEPT"), 4, kept);
    EXPECT_EQ(message, expected);

    FakeFiles next(disk);
    next.replacesAsPosix = GetParam().posix;
    replaceFile(kDatName, "C", "dat/names.bak", next);
    EXPECT_EQ(
        disk.files,
        (std::map<std::string, std::string>{{kDat, "C"}, {kBak, GetParam().backupAfterNextSave}}));
}

const std::string kPutBackFailed = ioErrorMessage(FakeFiles::kDiskError);

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingRollback,
    ::testing::Values(
        RollbackCase{"backup_fails", Step::kBackup, true,
                     kBackupDenied
                         + "; names.dat holds the new names, and putting back the names "
                           "it held failed too ("
                         + kPutBackFailed
                         + "): they are in KEPT, which the next save makes the backup",
                     "B"},
        RollbackCase{"replace_fails_half_way", Step::kReplaceHalfWay, false,
                     kDenied + "; putting names.dat back failed too (" + kPutBackFailed
                         + "): its names are in KEPT, and the next start puts them back",
                     "A"}),
    rosterly::testing::ByLabel());

// Without locks: a save cut short after its names (B) took effect, its kept
// file holding A; a save of C an hour later leaves that record alone, fresh
// as it is to it; a save that fails later still finds the record old, but
// names.dat no longer holds B: the kept A is out of date, and names.bak
// keeps B.
TEST(SavingWithoutLocks, NeverPutsAnOutOfDateKeptFileOverANewerBackup)
{
    Disk disk = savedAsA();
    FakeFiles dying(disk);
    dying.locking = FolderLock::State::kUnsupported;
    dying.stepsBeforeDying = 8; // before the kept file becomes the backup
    try {
        replaceFile(kDatName, "B", "dat/names.bak", dying);
    } catch (const Died&) {}
    ASSERT_EQ(dying.diedBefore.rfind("rename", 0), 0u) << dying.diedBefore;

    FakeFiles second(disk);
    second.locking = FolderLock::State::kUnsupported;
    second.later(std::chrono::minutes(30));
    replaceFile(kDatName, "C", "dat/names.bak", second);
    EXPECT_EQ(disk.files.at(kBak), "B");

    FakeFiles failing(disk, Step::kWrite);
    failing.locking = FolderLock::State::kUnsupported;
    failing.later(std::chrono::hours(2));
    std::string message;
    try {
        replaceFile(kDatName, "D", "dat/names.bak", failing);
    } catch (const std::exception& failure) {
        message = failure.what();
    }
    EXPECT_EQ(message, kDiskFull);
    EXPECT_EQ(disk.files, (std::map<std::string, std::string>{{kDat, "C"}, {kBak, "B"}}));
}

// At start, with names.dat missing: what is put back in its place.
struct RestoreCase {
    const char* label;
    std::vector<std::pair<const char*, const char*>> files; // in the order written
    const char* restoredFrom; // "" when nothing is put back
};

class RestoringAtStart : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoringAtStart, PutsBackOnlyWhatAReplaceCutShortLeft)
{
    FakeFiles fake;
    fake.files[kBak] = "older names";
    for (const auto& [name, bytes] : GetParam().files) {
        fake.files[FakeFiles::key(name)] = bytes;
        fake.touch(name);
    }
    const auto before = fake.files;

    const auto restored = restoreCutShort("dat/names.dat", "dat/names.bak", fake);

    const std::string restoredFrom = GetParam().restoredFrom;
    EXPECT_EQ(restored.empty() ? "" : FakeFiles::key(restored),
              restoredFrom.empty() ? "" : FakeFiles::key(restoredFrom));
    auto expected = before;
    if (*GetParam().restoredFrom != '\0') {
        expected[kDat] = before.at(FakeFiles::key(GetParam().restoredFrom));
        expected.erase(FakeFiles::key(GetParam().restoredFrom));
    }
    EXPECT_EQ(fake.files, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoringAtStart,
    ::testing::Values(
        RestoreCase{"replace_cut_short",
                    {{"dat/names.bak.rosterly-Kept01", "saved last"},
                     {"dat/names.dat.rosterly-New001", "never moved in"}},
                    "dat/names.bak.rosterly-Kept01"},
        // The newest by the file system's times, not the first by name.
        RestoreCase{"newest_of_two",
                    {{"dat/names.bak.rosterly-Zzzzzz", "saved before"},
                     {"dat/names.bak.rosterly-Aaaaaa", "saved last"},
                     {"dat/names.dat.rosterly-New001", "never moved in"}},
                    "dat/names.bak.rosterly-Aaaaaa"},
        // A kept file alone: an older crash's, and the player deleted
        // names.dat since.
        RestoreCase{
            "deleted_by_the_player", {{"dat/names.bak.rosterly-Kept01", "saved before"}}, ""},
        RestoreCase{"nothing_kept", {{"dat/names.dat.rosterly-New001", "never moved in"}}, ""}),
    rosterly::testing::ByLabel());

// Every sequence of three saves, each cut short after any number of its
// steps, failing on a full disk, or running to its end, the program started
// again after each crash; then a save that lives. names.dat holds the names
// of the last save that took effect (one that said it succeeded, or one cut
// short after its new file took names.dat's place) at every start and after
// every save that returns; names.bak holds those from before them after
// every save that returns, and a failing save changes it only to finish an
// earlier one, saying so.
// A layout of the game's folder: how the system replaces, the player's
// links (names.dat's chain) and the player's files named as an earlier
// version named its own, which no save may touch.
struct Layout {
    const char* label;
    bool posix;
    std::vector<std::pair<const char*, const char*>> links; // link, where it leads
    bool playersFiles;
};

class ThreeSaves : public ::testing::TestWithParam<Layout> {
protected:
    // Where names.dat leads.
    std::string names() const { return m_start.resolve(kDat).first; }

    // The files the rule allows after a save: names.dat's (where it leads),
    // names.bak, and the player's own.
    std::map<std::string, std::string> only(const std::string& saved,
                                            const std::string& backup) const
    {
        auto files = m_players;
        files[names()] = saved;
        files[kBak] = backup;
        return files;
    }

    bool keepsHere(const Disk& disk, const std::string& bytes) const
    {
        return std::any_of(disk.files.begin(), disk.files.end(), [&](const auto& file) {
            return file.second == bytes
                && (file.first == names() || file.first == kBak
                    || isSaveFileFor(names(), "old", file.first));
        });
    }

    Disk start()
    {
        Disk disk;
        for (const auto& [link, to] : GetParam().links)
            disk.links[FakeFiles::key(link)] = to;
        if (GetParam().playersFiles) {
            m_players[FakeFiles::key("dat/names.dat.rosterly-backup")] = "P";
            m_players[FakeFiles::key("dat/names.bak.rosterly-before")] = "Q";
        }
        disk.files = m_players;
        m_start = disk;
        disk.files[names()] = "A";
        disk.files[kBak] = "Z";
        return disk;
    }

    // The names of every save that took effect, in order.
    using Effective = std::vector<std::string>;

    void enumerate(const Disk& disk, const Effective& effective, int save)
    {
        if (save == 3) {
            Disk last = disk;
            FakeFiles lives(last);
            replaceFile("dat/names.dat", "F", "dat/names.bak", lives);
            EXPECT_EQ(last.files, only("F", effective.back())) << when();
            EXPECT_EQ(last.links, m_start.links) << when();
            ++m_sequences;
            return;
        }
        const std::string bytes(1, "BCD"[save]);
        for (int steps = 0;; ++steps) {
            m_trail.push_back("save " + bytes + " cut short after " + std::to_string(steps)
                              + " steps");
            const bool died = saveOnce(disk, effective, save, bytes, steps, Step::kNone);
            m_trail.pop_back();
            if (!died)
                break;
        }
        m_trail.push_back("save " + bytes + " failing on a full disk");
        saveOnce(disk, effective, save, bytes, -1, Step::kWrite);
        m_trail.pop_back();
    }

    // The sequence so far, for each assertion to name (see TwoCrashes on why
    // not SCOPED_TRACE).
    std::string when() const
    {
        std::string text;
        for (const auto& step : m_trail)
            text += (text.empty() ? "" : ", ") + step;
        return text;
    }

    // False when the save ran to its end.
    bool saveOnce(const Disk& before, Effective effective, int save, const std::string& bytes,
                  int steps, Step failing)
    {
        Disk disk = before;
        FakeFiles fake(disk, failing);
        fake.replacesAsPosix = GetParam().posix;
        fake.stepsBeforeDying = steps;
        std::string message;
        bool died = false;
        try {
            replaceFile("dat/names.dat", bytes, "dat/names.bak", fake);
        } catch (const Died&) {
        } catch (const std::exception& failure) {
            message = failure.what();
        }
        died = fake.died(); // also where it died in a clean-up that throws nothing
        const bool succeeded = !died && message.empty();
        if (died) {
            const auto& done = fake.steps;
            if (std::find(done.begin(), done.end(), "move the new file in") != done.end())
                effective.push_back(bytes);
            EXPECT_TRUE(keepsHere(disk, effective.back())) << when();
            FakeFiles restarted(disk);
            restoreCutShort("dat/names.dat", "dat/names.bak", restarted);
            EXPECT_EQ(disk.files.contains(names()) ? disk.files.at(names()) : "the game's own",
                      effective.back())
                << when();
        } else if (succeeded) {
            EXPECT_EQ(disk.files, only(bytes, effective.back())) << when();
            effective.push_back(bytes);
        } else {
            EXPECT_TRUE(message.starts_with(kDiskFull)) << message << "; " << when();
            EXPECT_EQ(disk.files.at(names()), effective.back()) << when();
            const bool finished
                = message.find("first, a save cut short was finished") != std::string::npos;
            const auto backupBefore = before.files.contains(kBak) ? before.files.at(kBak) : "";
            const auto backupAfter = disk.files.contains(kBak) ? disk.files.at(kBak) : "";
            EXPECT_EQ(finished, backupAfter != backupBefore) << message << "; " << when();
            if (finished) {
                EXPECT_EQ(backupAfter, effective.at(effective.size() - 2)) << when();
            }
        }
        enumerate(disk, effective, save + 1);
        return died;
    }

    Disk m_start; // the links and the player's files, before any names
    std::map<std::string, std::string> m_players;
    std::vector<std::string> m_trail;
    int m_sequences = 0;
};

TEST_P(ThreeSaves, KeepTheRule)
{
    enumerate(start(), {"Z", "A"}, 0);
    EXPECT_GT(m_sequences, 0);
    std::printf("three saves on the %s step order: %d sequences\n", GetParam().label, m_sequences);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ThreeSaves,
    ::testing::Values(
        Layout{"windows", false, {}, false}, Layout{"posix", true, {}, false},
        Layout{"windows_players_files", false, {}, true},
        Layout{"posix_players_files", true, {}, true},
        Layout{"windows_link_into_saves", false, {{"dat/names.dat", "../saves/current.dat"}}, true},
        Layout{"posix_link_into_saves", true, {{"dat/names.dat", "../saves/current.dat"}}, true},
        Layout{"windows_chain",
               false,
               {{"dat/names.dat", "names.dat.rosterly-slot01"},
                {"dat/names.dat.rosterly-slot01", "../profiles/me"},
                {"profiles/me", "../saves/current.dat"}},
               true},
        Layout{"posix_chain",
               true,
               {{"dat/names.dat", "names.dat.rosterly-slot01"},
                {"dat/names.dat.rosterly-slot01", "../profiles/me"},
                {"profiles/me", "../saves/current.dat"}},
               true}),
    rosterly::testing::ByLabel());

} // namespace
} // namespace rosterly
