#include "names_file.h"

#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace rosterly {
namespace {

using testing::crlf_file;
using testing::PrintTo;
using testing::ScratchDirectory;
using testing::Unprivileged;
using testing::write_file;

std::vector<std::string> starred(const std::vector<std::string>& names)
{
    std::vector<std::string> lines;
    for (const auto& name : names)
        lines.push_back("*" + name);
    return lines;
}

std::vector<std::string> sixteen_names()
{
    std::vector<std::string> names;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        names.push_back("Name " + std::to_string(slot));
    return names;
}

struct ReadCase {
    const char* label;
    std::string bytes;
    std::string heading;
    std::vector<std::string> names;  // from slot 1; the slots after them are empty
};

class ReadingTheNamesFile : public ::testing::TestWithParam<ReadCase> {
protected:
    ScratchDirectory directory_;
};

TEST_P(ReadingTheNamesFile, GivesTheHeadingThenEachSlotsNameAndEmptyLinesPastTheEnd)
{
    const ReadCase& c = GetParam();
    write_file("brackwater.dat", c.bytes);

    NamesReader reader;
    reader.open();
    EXPECT_EQ(reader.next_line(), c.heading);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const auto i = static_cast<std::size_t>(slot - 1);
        const std::string expected = i < c.names.size() ? c.names[i] : "";
        EXPECT_EQ(slot_name(reader.next_line()), expected) << "slot " << slot;
    }
    for (int extra = 0; extra < 3; ++extra)
        EXPECT_EQ(reader.next_line(), "");
    reader.close();
}

const std::string kLong(300, 'x');
const std::string kFullBuffer(4095, 'h');  // puts the CR and LF of line 1 in different reads

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReadingTheNamesFile,
    ::testing::Values(
        ReadCase{"crlf_file", crlf_file("Suspects", starred(sixteen_names())), "Suspects", sixteen_names()},
        ReadCase{"marker_value_ignored", crlf_file("H", {"+Ann", "#Bo", "AAl"}), "H", {"Ann", "Bo", "Al"}},
        ReadCase{"lf_only_is_one_heading_line", "Suspects\n*Ann\n*Bo\n", "Suspects\n*Ann\n*Bo\n", {}},
        ReadCase{"five_lines", crlf_file("H", {"*A", "*B", "*C", "*D"}), "H", {"A", "B", "C", "D"}},
        ReadCase{"ctrl_z_inside_line_6", crlf_file("H", {"*A", "*B", "*C", "*D", "*Eve\x1aTail", "*F", "*G"}), "H",
                 {"A", "B", "C", "D", "Eve"}},
        ReadCase{"one_character_and_empty_lines", crlf_file("H", {"*A", "*", "", "*D"}), "H", {"A", "", "", "D"}},
        ReadCase{"line_of_300_characters", crlf_file("H", {"*" + kLong.substr(1), "*B"}), "H",
                 {kLong.substr(1), "B"}},
        ReadCase{"line_longer_than_a_read", crlf_file("H", {"*" + std::string(10000, 'y'), "*B"}), "H",
                 {std::string(10000, 'y'), "B"}},
        ReadCase{"cr_cr_and_cr_then_other_byte", "H\r*A\r\r*B\rXC\r\n*D", "H", {"A", "", "B", "C", "D"}},
        ReadCase{"crlf_split_between_reads", crlf_file(kFullBuffer, {"*A", "*B"}), kFullBuffer, {"A", "B"}},
        ReadCase{"no_final_line_end", "H\r\n*A\r\n*B", "H", {"A", "B"}},
        ReadCase{"empty_file", "", "", {}},
        ReadCase{"lone_lf_and_high_bytes_are_name_bytes", crlf_file("H", {"*Caf\xe9\nNo\x81\x8d\xff"}), "H",
                 {"Caf\xe9\nNo\x81\x8d\xff"}}),
    rosterly::testing::ByLabel());

class ChoosingTheNamesFile : public ::testing::Test {
protected:
    ScratchDirectory directory_;
};

TEST_F(ChoosingTheNamesFile, PrefersTheSavedNamesOverTheOriginals)
{
    write_file("brackwater.dat", crlf_file("H", {"*Original"}));
    std::filesystem::create_directory("dat");
    write_file("dat/names.dat", crlf_file("H", {"*Saved"}));

    EXPECT_EQ(read_names_file(choose_names_file()).lines[0], "*Saved");
}

TEST_F(ChoosingTheNamesFile, TreatsADirectoryNamedNamesDatAsAbsent)
{
    write_file("brackwater.dat", crlf_file("H", {"*Original"}));
    std::filesystem::create_directories("dat/names.dat");

    NamesReader reader;
    reader.open();
    reader.next_line();
    EXPECT_EQ(reader.next_line(), "*Original");
}

struct OpenFailure {
    const char* label;
    void (*prepare)();
    int error_number;
    const char* message;
};

class OpeningFails : public ::testing::TestWithParam<OpenFailure> {
protected:
    ScratchDirectory directory_;
};

TEST_P(OpeningFails, WithTheSystemsNumberAndTheFixedMessage)
{
    GetParam().prepare();
    const Unprivileged unprivileged;
    NamesReader reader;
    try {
        reader.open();
        FAIL() << "open succeeded";
    } catch (const IoError& error) {
        EXPECT_EQ(error.error_number(), GetParam().error_number);
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningFails,
    ::testing::Values(
        OpenFailure{"no_file_at_all", [] {}, ENOENT, "File not found"},
        OpenFailure{"original_unreadable",
                    [] {
                        write_file("brackwater.dat", "H\r\n");
                        std::filesystem::permissions("brackwater.dat", std::filesystem::perms::none);
                    },
                    EACCES, "File access denied"},
        OpenFailure{"original_is_a_directory", [] { std::filesystem::create_directory("brackwater.dat"); }, EISDIR,
                    "File access denied"},
        // A named pipe would otherwise wait for a writer for ever.
        OpenFailure{"saved_is_a_named_pipe",
                    [] {
                        std::filesystem::create_directory("dat");
                        ASSERT_EQ(::mkfifo("dat/names.dat", 0644), 0);
                    },
                    EACCES, "File access denied"},
        // The saved file was chosen, so its failure stands; the original is not tried.
        OpenFailure{"saved_unreadable_beside_a_readable_original",
                    [] {
                        write_file("brackwater.dat", "H\r\n");
                        std::filesystem::create_directory("dat");
                        write_file("dat/names.dat", "H\r\n");
                        std::filesystem::permissions("dat/names.dat", std::filesystem::perms::none);
                    },
                    EACCES, "File access denied"}),
    rosterly::testing::ByLabel());

TEST(SlotLine, DropsItsFirstCharacterForTheNameAndKeepsItAsTheMarker)
{
    EXPECT_EQ(slot_name("*Ann"), "Ann");
    EXPECT_EQ(slot_name("*"), "");
    EXPECT_EQ(slot_name(""), "");
    EXPECT_EQ(slot_marker("+Ann"), '+');
    EXPECT_EQ(slot_marker(""), '*');
}

} // namespace
} // namespace rosterly
