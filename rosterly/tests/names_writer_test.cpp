#include "names_writer.h"

#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace rosterly {
namespace {

using testing::FailingCase;
using testing::list_directory;
using testing::PrintTo;
using testing::read_file;
using testing::ScratchDirectory;
using testing::Unprivileged;
using testing::write_file;

std::array<char, kSlotCount> all_markers(char marker)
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
    auto markers = all_markers('*');
    markers[1] = '+';

    EXPECT_EQ(format_names_file("Head", markers, names),
              "Head\r\n*Ann\r\n+\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*\r\n*Zed\r\n");
}

TEST(FitsOnALine, RefusesOnlyCarriageReturnAndCtrlZ)
{
    EXPECT_TRUE(fits_on_a_line(""));
    EXPECT_TRUE(fits_on_a_line("Caf\xe9 with\nLF \x81\xff"));
    EXPECT_FALSE(fits_on_a_line("A\rB"));
    EXPECT_FALSE(fits_on_a_line("A\x1a"));
}

class ReplacingAFile : public ::testing::Test {
protected:
    ScratchDirectory directory_;
    const std::filesystem::path target_ = std::filesystem::path("dat") / "names.dat";
};

TEST_F(ReplacingAFile, CreatesTheDirectoryAndWhatItWritesReadsBackByteForByte)
{
    std::array<std::string, kSlotCount> names;
    for (int slot = 0; slot < kSlotCount; ++slot)
        names[static_cast<std::size_t>(slot)] = std::string(1, static_cast<char>(0x80 + slot)) + "\n name";
    auto markers = all_markers('*');
    markers[3] = '\n';

    replace_file(target_, format_names_file("Heading \xff", markers, names));

    const NamesFile back = read_names_file(choose_names_file());
    EXPECT_EQ(back.heading, "Heading \xff");
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(slot_name(back.lines[i]), names[i]);
        EXPECT_EQ(slot_marker(back.lines[i]), markers[i]);
    }
    EXPECT_EQ(list_directory("dat"), std::vector<std::string>{"names.dat"});
}

TEST_F(ReplacingAFile, ReplacesTheOldContentAndKeepsItsPermissions)
{
    std::filesystem::create_directory("dat");
    write_file(target_, "old and longer content");
    ::chmod(target_.c_str(), 0640);

    replace_file(target_, "new");

    EXPECT_EQ(read_file(target_), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

class ReplacingFails : public ReplacingAFile, public ::testing::WithParamInterface<testing::FailingCase> {};

TEST_P(ReplacingFails, LeavesTheOldFileAndNoTemporaryBehind)
{
    GetParam().prepare();
    const auto before = list_directory(".");
    const bool had_target = std::filesystem::is_regular_file(target_);
    const auto before_in_dat = std::filesystem::is_directory("dat") ? list_directory("dat") : before;

    {
        const Unprivileged unprivileged;
        try {
            replace_file(target_, "new names");
            FAIL() << "replace_file succeeded";
        } catch (const IoError& error) {
            EXPECT_STREQ(error.what(), GetParam().message);
        }
    }

    EXPECT_EQ(list_directory("."), before);
    if (std::filesystem::is_directory("dat")) {
        EXPECT_EQ(list_directory("dat"), before_in_dat);
    }
    if (had_target) {
        EXPECT_EQ(read_file(target_), "old names");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacingFails,
    ::testing::Values(
        FailingCase{"read_only_directory", testing::make_read_only_saved_names, "File access denied"},
        FailingCase{"dat_is_a_file", [] { write_file("dat", "not a directory"); }, "Invalid filename"},
        FailingCase{"target_is_a_directory", [] { std::filesystem::create_directories("dat/names.dat"); },
                    "File access denied"},
        FailingCase{"directory_cannot_be_created", [] { testing::make_read_only("."); }, "File access denied"}),
    rosterly::testing::ByLabel());

} // namespace
} // namespace rosterly
