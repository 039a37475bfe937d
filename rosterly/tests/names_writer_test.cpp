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

namespace rosterly {
namespace {

using testing::FailingCase;
using testing::listDirectory;
using testing::PrintTo;
using testing::readFile;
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

class ReplacingAFile : public ::testing::Test {
protected:
    ScratchDirectory m_directory;
    const std::filesystem::path m_target = std::filesystem::path("dat") / "names.dat";
    const std::filesystem::path m_backup = std::filesystem::path("dat") / "names.bak";
};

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
        } catch (const IoError& error) {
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

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacingFails,
    ::testing::Values(FailingCase{"read_only_directory", testing::makeReadOnlySavedNames,
                                  "File access denied"},
                      FailingCase{"dat_is_a_file", [] { writeFile("dat", "not a directory"); },
                                  "Invalid filename"},
                      FailingCase{"target_is_a_directory",
                                  [] { std::filesystem::create_directories("dat/names.dat"); },
                                  "File access denied"},
                      FailingCase{"directory_cannot_be_created", [] { testing::makeReadOnly("."); },
                                  "File access denied"}),
    rosterly::testing::ByLabel());

} // namespace
} // namespace rosterly
