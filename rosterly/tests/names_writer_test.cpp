#include "names_writer.h"

#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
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

std::vector<FailingCase> failingCases()
{
    std::vector<FailingCase> cases
        = {{"dat_is_a_file", [] { writeFile("dat", "not a directory"); }, "Invalid filename"},
           {"target_is_a_directory", [] { std::filesystem::create_directories("dat/names.dat"); },
            "File access denied"}};
#ifdef _WIN32
    cases.push_back({"read_only_target",
                     [] {
                         std::filesystem::create_directory("dat");
                         writeFile("dat/names.dat", "old names");
                         testing::makeReadOnly("dat/names.dat");
                     },
                     "File access denied"});
#else
    cases.push_back({"read_only_directory", testing::makeReadOnlySavedNames, "File access denied"});
    cases.push_back(
        {"directory_cannot_be_created", [] { testing::makeReadOnly("."); }, "File access denied"});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacingFails, ::testing::ValuesIn(failingCases()),
                         rosterly::testing::ByLabel());

} // namespace
} // namespace rosterly
