#include "names_writer.h"

#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

// Saving on POSIX systems: modes, symbolic links, locks and a full disk.
namespace rosterly {
namespace {

using testing::listDirectory;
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

TEST_F(ReplacingAFile, RemovesTemporaryFilesACrashLeftButNotOnesInUseOrOthers)
{
    std::filesystem::create_directory("dat");
    writeFile("dat/names.dat.rosterly-Ab12Cd", "left by a crash");
    writeFile("dat/names.bak.rosterly-Ef34Gh", "left by a crash");
    writeFile("dat/names.dat.rosterly-InUse1", "being written");
    writeFile("dat/names.dat.backup", "the player's own");
    const int inUse = ::open("dat/names.dat.rosterly-InUse1", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(inUse, 0);
    ASSERT_EQ(::flock(inUse, LOCK_EX), 0);

    replaceFile(m_target, "new", m_backup);
    ::close(inUse);

    EXPECT_EQ(
        listDirectory("dat"),
        (std::vector<std::string>{"names.dat", "names.dat.backup", "names.dat.rosterly-InUse1"}));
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
