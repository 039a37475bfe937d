#include "names_writer.h"

#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

// Saving on POSIX systems: modes, symbolic links, locks and a full disk.
namespace rosterly {
namespace {

using testing::listDirectory;
using testing::PrintTo;
using testing::readFile;
using testing::ReplacingAFile;
using testing::writeFile;

TEST_F(ReplacingAFile, ReplacesTheOldContentAndKeepsItsPermissions)
{
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old and longer content");
    ::chmod(m_target.c_str(), 0640);

    replaceFile(m_target, "new", m_backup);

    EXPECT_EQ(readFile(m_target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(m_target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ReplacingAFile, GivesANewFileTheModeTheUmaskAllows)
{
    const mode_t previous = ::umask(027);
    replaceFile(m_target, "new", m_backup);
    ::umask(previous);

    struct stat info {};
    ASSERT_EQ(::stat(m_target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ReplacingAFile, WritesThroughASymbolicLinkAndKeepsTheLink)
{
    std::filesystem::create_directories("elsewhere");
    writeFile("elsewhere/names.dat", "old names");
    std::filesystem::create_directory("dat");
    std::filesystem::create_symlink("../elsewhere/names.dat", m_target);

    replaceFile(m_target, "new names", m_backup);

    EXPECT_TRUE(std::filesystem::is_symlink(m_target));
    EXPECT_EQ(readFile("elsewhere/names.dat"), "new names");
    EXPECT_EQ(readFile(m_backup), "old names");
    EXPECT_EQ(listDirectory("elsewhere"), std::vector<std::string>{"names.dat"});
}

TEST_F(ReplacingAFile, RefusesALinkToNothingAndCreatesNothing)
{
    std::filesystem::create_directories("elsewhere");
    std::filesystem::create_directory("dat");
    std::filesystem::create_symlink("../elsewhere/names.dat", m_target);

    EXPECT_THROW(replaceFile(m_target, "new names", m_backup), std::exception);

    EXPECT_TRUE(std::filesystem::is_symlink(m_target));
    EXPECT_TRUE(listDirectory("elsewhere").empty());
    EXPECT_EQ(listDirectory("dat"), std::vector<std::string>{"names.dat"});
}

// Outside the game's folder nothing is written, replaced or removed.
TEST_F(ReplacingAFile, RefusesALinkLeadingOutOfTheGameFolder)
{
    const testing::ScratchDirectory outside;
    const auto theirs = outside.path() / "names.dat";
    const auto leftover = outside.path() / "names.dat.rosterly-Ab12Cd";
    std::filesystem::current_path(m_directory.path());
    writeFile(theirs, "theirs");
    writeFile(leftover, "looks like a leftover");
    std::filesystem::create_directory("dat");
    std::filesystem::create_symlink(theirs, m_target);
    std::filesystem::create_symlink(outside.path(), "outside");
    std::filesystem::create_symlink("../outside/names.bak", m_backup);

    EXPECT_THROW(replaceFile(m_target, "new names", m_backup), std::exception);

    EXPECT_EQ(readFile(theirs), "theirs");
    EXPECT_EQ(listDirectory(outside.path()),
              (std::vector<std::string>{"names.dat", "names.dat.rosterly-Ab12Cd"}));
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
}

TEST_F(ReplacingAFile, RefusesADatFolderLeadingOutOfTheGameFolder)
{
    const testing::ScratchDirectory outside;
    std::filesystem::current_path(m_directory.path());
    std::filesystem::create_directory_symlink(outside.path(), "dat");

    EXPECT_THROW(replaceFile(m_target, "new names", m_backup), std::exception);

    EXPECT_TRUE(listDirectory(outside.path()).empty());
}

// The system's own calls, with dat swapped for a link to another folder
// just before the step the case names, after the place was checked.
class SwappingDatMidSave : public SaveSystem {
public:
    enum class Step { kRecord, kNewFile, kReplace };
    SwappingDatMidSave(Step step, std::filesystem::path outside)
        : m_step(step), m_outside(std::move(outside))
    {}

    std::filesystem::path finalFolder(const std::filesystem::path& folder,
                                      VolumeNaming naming) override
    {
        return m_real.finalFolder(folder, naming);
    }
    bool makeFolder(const std::filesystem::path& folder) override
    {
        return m_real.makeFolder(folder);
    }
    void syncFolder(const std::filesystem::path& folder) override { m_real.syncFolder(folder); }
    FileFacts inspect(const std::filesystem::path& file, VolumeNaming naming) override
    {
        return m_real.inspect(file, naming);
    }
    FolderLock lockFolder(const std::filesystem::path& folder,
                          std::chrono::milliseconds wait) override
    {
        return m_real.lockFolder(folder, wait);
    }
    std::unique_ptr<OpenFile> createNew(const std::filesystem::path& file) override
    {
        swapAt(m_creations++ == 0 ? Step::kRecord : Step::kNewFile);
        return m_real.createNew(file);
    }
    std::string read(const std::filesystem::path& file) override { return m_real.read(file); }
    void replace(const std::filesystem::path& file, const std::filesystem::path& replacement,
                 const std::filesystem::path& kept) override
    {
        swapAt(Step::kReplace);
        m_real.replace(file, replacement, kept);
    }
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        m_real.rename(from, to);
    }
    bool makeWritable(const std::filesystem::path& file) override
    {
        return m_real.makeWritable(file);
    }
    void markReadOnly(const std::filesystem::path& file) override { m_real.markReadOnly(file); }
    std::optional<std::chrono::nanoseconds>
    changedAt(const std::filesystem::path& file) noexcept override
    {
        return m_real.changedAt(file);
    }
    bool exists(const std::filesystem::path& file) noexcept override { return m_real.exists(file); }
    void remove(const std::filesystem::path& file) noexcept override { m_real.remove(file); }
    std::vector<std::filesystem::path> list(const std::filesystem::path& folder) override
    {
        return m_real.list(folder);
    }
    std::string machineName() override { return m_real.machineName(); }
    bool replaceMayLeaveNameMissing() override { return m_real.replaceMayLeaveNameMissing(); }
    bool acrossFileSystems(int errorNumber) noexcept override
    {
        return m_real.acrossFileSystems(errorNumber);
    }

private:
    void swapAt(Step step)
    {
        if (step != m_step || m_swapped)
            return;
        m_swapped = true;
        std::filesystem::rename("dat", "dat.checked");
        std::filesystem::create_directory_symlink(m_outside, "dat");
    }

    SaveSystem& m_real = systemFiles();
    Step m_step;
    std::filesystem::path m_outside;
    int m_creations = 0;
    bool m_swapped = false;
};

struct SwapCase {
    const char* label;
    SwappingDatMidSave::Step step;
};

class SwappingTheFolderMidSave : public ReplacingAFile,
                                 public ::testing::WithParamInterface<SwapCase> {};

// Whenever dat turns into a link out of the game's folder, the save goes on
// in the folder it checked and writes nothing where the link leads.
TEST_P(SwappingTheFolderMidSave, WritesOnlyInTheFolderItChecked)
{
    const testing::ScratchDirectory outside;
    std::filesystem::current_path(m_directory.path());
    writeFile(outside.path() / "names.dat", "theirs");
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    SwappingDatMidSave files(GetParam().step, outside.path());

    replaceFile(m_target, "new names", m_backup, files);

    EXPECT_EQ(listDirectory(outside.path()), std::vector<std::string>{"names.dat"});
    EXPECT_EQ(readFile(outside.path() / "names.dat"), "theirs");
    EXPECT_EQ(readFile("dat.checked/names.dat"), "new names");
    EXPECT_EQ(readFile("dat.checked/names.bak"), "old names");
    EXPECT_EQ(listDirectory("dat.checked"), (std::vector<std::string>{"names.bak", "names.dat"}));
}

INSTANTIATE_TEST_SUITE_P(
    BeforeEachStep, SwappingTheFolderMidSave,
    ::testing::Values(SwapCase{"before_the_record", SwappingDatMidSave::Step::kRecord},
                      SwapCase{"before_the_new_file", SwappingDatMidSave::Step::kNewFile},
                      SwapCase{"before_the_replace", SwappingDatMidSave::Step::kReplace}),
    rosterly::testing::ByLabel());

TEST_F(ReplacingAFile, KeepsTheOwnerOfTheFileItReplacesWherePermitted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may give a file another owner";
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    ASSERT_EQ(::chown(m_target.c_str(), 65534, 65534), 0);

    replaceFile(m_target, "new names", m_backup);

    struct stat info {};
    ASSERT_EQ(::stat(m_target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

// In a sticky folder anyone may write to, another user's file cannot be
// replaced: the save fails at its last step, and the backup stays as it was.
TEST_F(ReplacingAFile, ThatFailsAtTheLastStepKeepsTheBackup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file of another user's";
    std::filesystem::create_directory("dat");
    ASSERT_EQ(::chmod("dat", 01777), 0);
    writeFile(m_target, "old names");
    writeFile(m_backup, "old backup");
    ASSERT_EQ(::chown(m_backup.c_str(), 65534, 65534), 0);

    {
        const testing::Unprivileged unprivileged;
        EXPECT_THROW(replaceFile(m_target, "new names", m_backup), IoError);
    }

    EXPECT_EQ(readFile(m_target), "old names");
    EXPECT_EQ(readFile(m_backup), "old backup");
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
}

// A save cut short after its names took names.dat's place: its record
// names the kept file, which becomes the backup before the save makes its
// own. Files no record names stay, whatever their names, except an earlier
// version's kept copy that names.dat or names.bak holds byte for byte.
TEST_F(ReplacingAFile, FinishesWhatARecordNamesAndLeavesOtherFiles)
{
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    writeFile(m_backup, "older names");
    writeFile("dat/names.dat.rosterly-old-Ab12Cd", "names before");
    writeFile("dat/names.dat.rosterly-record-Ab12Cd",
              formatRecord({systemFiles().machineName(), "dat/names.dat", "dat/names.bak",
                            "dat/names.dat.rosterly-new-Ab12Cd",
                            "dat/names.dat.rosterly-old-Ab12Cd", 9, hashOf("old names"), false}));
    writeFile("dat/names.dat.rosterly-Ab12Cd", "never saved");
    writeFile("dat/names.bak.rosterly-Ef34Gh", "old names");
    writeFile("dat/names.dat.rosterly-backup", "the player's own");
    writeFile("dat/names.bak.rosterly-before", "the player's own");
    writeFile("dat/names.dat.backup", "the player's own");
    std::filesystem::create_directory("dat/names.bak.rosterly-photos");

    replaceFile(m_target, "new", m_backup);

    EXPECT_EQ(readFile(m_target), "new");
    EXPECT_EQ(readFile(m_backup), "old names");
    EXPECT_EQ(
        listDirectory("dat"),
        (std::vector<std::string>{"names.bak", "names.bak.rosterly-before",
                                  "names.bak.rosterly-photos", "names.dat", "names.dat.backup",
                                  "names.dat.rosterly-Ab12Cd", "names.dat.rosterly-backup"}));
}

// names.dat leading into another folder of the game: an earlier version's
// files beside the file it leads to are judged as in dat, and the save's
// own files are made and removed there.
TEST_F(ReplacingAFile, LeavesWhatNoRecordNamesBesideTheFileALinkLeadsTo)
{
    std::filesystem::create_directories("saves");
    std::filesystem::create_directory("dat");
    writeFile("saves/names.dat", "old names");
    std::filesystem::create_symlink("../saves/names.dat", m_target);
    writeFile("saves/names.dat.rosterly-Ab12Cd", "never saved");
    writeFile("saves/names.bak.rosterly-Ef34Gh", "names a crash left");
    writeFile("saves/names.bak.rosterly-Ij56Kl", "old names");

    replaceFile(m_target, "new", m_backup);

    EXPECT_EQ(readFile("saves/names.dat"), "new");
    EXPECT_EQ(readFile(m_backup), "old names");
    EXPECT_EQ(listDirectory("saves"),
              (std::vector<std::string>{"names.bak.rosterly-Ef34Gh", "names.dat",
                                        "names.dat.rosterly-Ab12Cd"}));
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
}

// A replace cut short between its two moves beside the file a link leads
// to leaves the link leading to nothing. Where the record says the replace
// was ReplaceFileW's, the start, or else the save, puts the kept file back
// there and the link stays; where it was POSIX's, which never leaves the
// name missing, the player deleted the file, and it stays deleted.
struct CutShortCase {
    const char* label;
    bool atStart;
    bool moves; // the record's replace was ReplaceFileW's
};

class LinkLeadingToACutShortReplace : public ReplacingAFile,
                                      public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(LinkLeadingToACutShortReplace, IsMendedWhereItLeadsOnlyWhereTheReplaceCouldLeaveThat)
{
    const auto& c = GetParam();
    std::filesystem::create_directories("saves");
    std::filesystem::create_directory("dat");
    std::filesystem::create_symlink("../saves/names.dat", m_target);
    writeFile(m_backup, "older names");
    writeFile("saves/names.dat.rosterly-old-Ab12Cd", "saved last");
    writeFile("saves/names.dat.rosterly-new-Ab12Cd", "never moved in");
    writeFile(
        "dat/names.dat.rosterly-record-Ab12Cd",
        formatRecord({systemFiles().machineName(), "saves/names.dat", "dat/names.bak",
                      "saves/names.dat.rosterly-new-Ab12Cd", "saves/names.dat.rosterly-old-Ab12Cd",
                      14, hashOf("never moved in"), c.moves}));

    std::filesystem::path restored;
    if (c.atStart) {
        restored = restoreCutShort(m_target, m_backup);
        EXPECT_EQ(std::filesystem::exists("saves/names.dat"), c.moves);
    }
    std::string refused;
    try {
        const SaveReport report = replaceFile(m_target, "new names", m_backup);
        if (!c.atStart)
            restored = report.restoredFrom;
    } catch (const SaveRefused& failure) {
        refused = failure.what();
    }

    EXPECT_TRUE(std::filesystem::is_symlink(m_target));
    EXPECT_EQ(listDirectory("saves"),
              c.moves ? std::vector<std::string>{"names.dat"} : std::vector<std::string>{});
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
    if (c.moves) {
        EXPECT_EQ(restored.filename(), "names.dat.rosterly-old-Ab12Cd");
        EXPECT_EQ(readFile("saves/names.dat"), "new names");
        EXPECT_EQ(readFile(m_backup), "saved last");
    } else {
        EXPECT_TRUE(restored.empty());
        EXPECT_EQ(refused, "it is a link to a file that does not exist");
        EXPECT_EQ(readFile(m_backup), "older names");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkLeadingToACutShortReplace,
                         ::testing::Values(CutShortCase{"moves_at_start", true, true},
                                           CutShortCase{"moves_by_the_save", false, true},
                                           CutShortCase{"links_at_start", true, false},
                                           CutShortCase{"links_by_the_save", false, false}),
                         rosterly::testing::ByLabel());

// Chains of links, followed to their end: each a player's layout, what the
// save says, where the names end up, and which links stay links.
struct ChainCase {
    const char* label;
    void (*prepare)();
    const char* message; // "" when it saves
    std::vector<std::pair<const char*, const char*>> holds; // file, bytes afterwards
    std::vector<const char*> links; // still links afterwards
};

class FollowingAChain : public ReplacingAFile, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(FollowingAChain, SavesWhereItEndsOrRefusesAndChangesNothing)
{
    std::filesystem::create_directories("saves");
    std::filesystem::create_directories("profiles");
    std::filesystem::create_directory("dat");
    GetParam().prepare();

    std::string message;
    try {
        replaceFile(m_target, "new names", m_backup);
    } catch (const std::exception& failure) {
        message = failure.what();
    }

    EXPECT_EQ(message, GetParam().message);
    for (const auto& [file, bytes] : GetParam().holds)
        EXPECT_EQ(readFile(file), bytes) << file;
    for (const auto* link : GetParam().links)
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
    for (const auto* folder : {"dat", "saves", "profiles"})
        for (const auto& name : listDirectory(folder)) {
            const auto path = std::string(folder) + "/" + name;
            const bool players = std::any_of(GetParam().links.begin(), GetParam().links.end(),
                                             [&](const char* link) { return path == link; });
            EXPECT_TRUE(players || name.find(".rosterly-") == std::string::npos) << path;
        }
}

// What a ReplaceFileW cut short beside saves/current.dat leaves, with its
// record.
void cutShortBesideCurrent()
{
    writeFile("saves/current.dat.rosterly-old-Ab12Cd", "saved last");
    writeFile("saves/current.dat.rosterly-new-Ab12Cd", "never moved in");
    writeFile("dat/names.dat.rosterly-record-Ab12Cd",
              formatRecord({systemFiles().machineName(), "saves/current.dat", "dat/names.bak",
                            "saves/current.dat.rosterly-new-Ab12Cd",
                            "saves/current.dat.rosterly-old-Ab12Cd", 14, hashOf("never moved in"),
                            true}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FollowingAChain,
    ::testing::Values(
        // names.dat and names.bak lead to one file: the backup's step would
        // replace the names.bak link and strand the new names.
        ChainCase{"through_the_backup",
                  [] {
                      writeFile("saves/current.dat", "old names");
                      std::filesystem::create_symlink("../saves/current.dat", "dat/names.bak");
                      std::filesystem::create_symlink("names.bak", "dat/names.dat");
                  },
                  "it leads to names.bak, where a save keeps the names it replaces",
                  {{"saves/current.dat", "old names"}},
                  {"dat/names.dat", "dat/names.bak"}},
        // A player's link named as an earlier version named its files.
        ChainCase{"through_a_link_named_as_a_save_file",
                  [] {
                      writeFile("saves/current.dat", "old names");
                      std::filesystem::create_symlink("../saves/current.dat",
                                                      "dat/names.dat.rosterly-slot01");
                      std::filesystem::create_symlink("names.dat.rosterly-slot01", "dat/names.dat");
                  },
                  "",
                  {{"dat/names.dat", "new names"}, {"dat/names.bak", "old names"}},
                  {"dat/names.dat", "dat/names.dat.rosterly-slot01"}},
        ChainCase{"three_hops",
                  [] {
                      writeFile("saves/current.dat", "old names");
                      std::filesystem::create_symlink("../saves/current.dat", "profiles/current");
                      std::filesystem::create_symlink("current", "profiles/me");
                      std::filesystem::create_symlink("../profiles/me", "dat/names.dat");
                  },
                  "",
                  {{"saves/current.dat", "new names"}, {"dat/names.bak", "old names"}},
                  {"dat/names.dat", "profiles/me", "profiles/current"}},
        // A link to nothing two hops long: the kept file goes back where
        // the chain ends, not over the player's link on the way.
        ChainCase{"to_nothing_two_hops",
                  [] {
                      std::filesystem::create_symlink("../saves/current.dat", "profiles/current");
                      std::filesystem::create_symlink("../profiles/current", "dat/names.dat");
                      writeFile("dat/names.bak", "older names");
                      cutShortBesideCurrent();
                  },
                  "",
                  {{"saves/current.dat", "new names"}, {"dat/names.bak", "saved last"}},
                  {"dat/names.dat", "profiles/current"}},
        ChainCase{"to_nothing_outside",
                  [] {
                      std::filesystem::create_symlink("/tmp/rosterly-no-such-file",
                                                      "profiles/current");
                      std::filesystem::create_symlink("../profiles/current", "dat/names.dat");
                  },
                  "it leads outside the game's folder",
                  {},
                  {"dat/names.dat", "profiles/current"}}),
    rosterly::testing::ByLabel());

// A target that is one of the save's own files would be replaced by the
// save's own steps: refused, and nothing changes.
class RefusingItsOwnFiles : public ReplacingAFile,
                            public ::testing::WithParamInterface<testing::FailingCase> {};

TEST_P(RefusingItsOwnFiles, AsTheTarget)
{
    std::filesystem::create_directory("dat");
    writeFile(m_backup, "old names");
    GetParam().prepare();
    const auto before = listDirectory("dat");

    std::string message;
    try {
        replaceFile(m_target, "new names", m_backup);
    } catch (const SaveRefused& refused) {
        message = refused.what();
    }

    EXPECT_EQ(message, GetParam().message);
    EXPECT_EQ(readFile(m_target), "old names");
    EXPECT_EQ(listDirectory("dat"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusingItsOwnFiles,
    ::testing::Values(
        testing::FailingCase{"the_backup",
                             [] { std::filesystem::create_symlink("names.bak", "dat/names.dat"); },
                             "it leads to names.bak, where a save keeps the names it replaces"},
        testing::FailingCase{"a_temporary_file",
                             [] {
                                 writeFile("dat/names.bak.rosterly-Ab12Cd", "old names");
                                 std::filesystem::create_symlink("names.bak.rosterly-Ab12Cd",
                                                                 "dat/names.dat");
                             },
                             "it leads to a temporary file of a save"}),
    rosterly::testing::ByLabel());

// A backup in the way is the backup's fault, and the message says so.
TEST_F(ReplacingAFile, NamesTheBackupWhenItIsAFolder)
{
    std::filesystem::create_directories("dat/names.bak");
    writeFile(m_target, "old names");

    std::string message;
    try {
        replaceFile(m_target, "new names", m_backup);
    } catch (const std::exception& failure) {
        message = failure.what();
    }

    EXPECT_EQ(message, "names.bak, where a save keeps the names it replaces, is a folder");
    EXPECT_EQ(readFile(m_target), "old names");
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
}

// The player deleted names.dat to have the game's own names back; a replaced
// file an earlier version's crash kept is not put back in its place for
// that, and no record names it: it stays.
TEST_F(ReplacingAFile, PutsBackNothingThePlayerDeleted)
{
    std::filesystem::create_directory("dat");
    writeFile(m_backup, "older names");
    writeFile("dat/names.bak.rosterly-Ab12Cd", "names a crash kept");
    writeFile("dat/names.dat.rosterly-Ef34Gh", "never moved in");

    EXPECT_EQ(restoreCutShort(m_target, m_backup), std::filesystem::path());
    EXPECT_FALSE(std::filesystem::exists(m_target));

    const SaveReport report = replaceFile(m_target, "new names", m_backup);
    EXPECT_TRUE(report.restoredFrom.empty());
    EXPECT_EQ(readFile(m_target), "new names");
    EXPECT_EQ(readFile(m_backup), "older names");
    EXPECT_EQ(listDirectory("dat"),
              (std::vector<std::string>{"names.bak", "names.bak.rosterly-Ab12Cd", "names.dat",
                                        "names.dat.rosterly-Ef34Gh"}));
}

// names.bak a second name of names.dat: the rename of the kept file onto it
// renames nothing, and the kept name goes all the same.
TEST_F(ReplacingAFile, LeavesNoKeptFileWhereTheBackupIsAHardLinkOfTheFile)
{
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    std::filesystem::create_hard_link(m_target, m_backup);

    replaceFile(m_target, "new names", m_backup);

    EXPECT_EQ(readFile(m_target), "new names");
    EXPECT_EQ(readFile(m_backup), "old names");
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
}

// Another save under way holds the folder: this one waits, then refuses and
// touches nothing, not even what looks like a leftover.
TEST_F(ReplacingAFile, RefusesWhileAnotherSaveHoldsTheFolder)
{
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    writeFile("dat/names.dat.rosterly-InUse1", "being written");
    const int folder = ::open("dat", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);

    EXPECT_THROW(replaceFile(m_target, "new", m_backup), SaveRefused);
    ::close(folder);

    EXPECT_EQ(readFile(m_target), "old names");
    EXPECT_EQ(listDirectory("dat"),
              (std::vector<std::string>{"names.dat", "names.dat.rosterly-InUse1"}));
}

TEST_F(ReplacingAFile, CutShortHalfWayLeavesTheOldFileWholeAndNoTemporary)
{
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto ignoring = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    std::string error;
    try {
        replaceFile(m_target, std::string(10000, 'n'), m_backup);
    } catch (const IoError& failure) {
        error = failure.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, ignoring);

    EXPECT_EQ(error, "I/O error " + std::to_string(EFBIG));
    EXPECT_EQ(readFile(m_target), "old names");
    EXPECT_EQ(listDirectory("dat"), std::vector<std::string>{"names.dat"});
}

} // namespace
} // namespace rosterly
