#include "names_file.h"

#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace rosterly {
namespace {

using testing::crlfFile;
using testing::PrintTo;
using testing::ScratchDirectory;
using testing::Unprivileged;
using testing::writeFile;

std::vector<std::string> starred(const std::vector<std::string>& names)
{
    std::vector<std::string> lines;
    lines.reserve(names.size());
    for (const auto& name : names)
        lines.push_back("*" + name);
    return lines;
}

std::vector<std::string> sixteenNames()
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
    std::vector<std::string> names; // from slot 1; the slots after them are empty
};

class ReadingTheNamesFile : public ::testing::TestWithParam<ReadCase> {
protected:
    ScratchDirectory m_directory;
};

TEST_P(ReadingTheNamesFile, GivesTheHeadingThenEachSlotsNameAndEmptyLinesPastTheEnd)
{
    const ReadCase& c = GetParam();
    writeFile("brackwater.dat", c.bytes);

    NamesReader reader;
    reader.open();
    EXPECT_EQ(reader.nextLine(), c.heading);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const auto i = static_cast<std::size_t>(slot - 1);
        const std::string expected = i < c.names.size() ? c.names[i] : "";
        EXPECT_EQ(slotName(reader.nextLine()), expected) << "slot " << slot;
    }
    for (int extra = 0; extra < 3; ++extra)
        EXPECT_EQ(reader.nextLine(), "");
    reader.close();
}

const std::string kLong(300, 'x');
const std::string kFullBuffer(4095, 'h'); // puts the CR and LF of line 1 in different reads

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReadingTheNamesFile,
    ::testing::Values(
        ReadCase{"crlf_file", crlfFile("Suspects", starred(sixteenNames())), "Suspects",
                 sixteenNames()},
        ReadCase{"marker_value_ignored",
                 crlfFile("H", {"+Ann", "#Bo", "AAl"}),
                 "H",
                 {"Ann", "Bo", "Al"}},
        ReadCase{
            "lf_only_is_one_heading_line", "Suspects\n*Ann\n*Bo\n", "Suspects\n*Ann\n*Bo\n", {}},
        ReadCase{"five_lines", crlfFile("H", {"*A", "*B", "*C", "*D"}), "H", {"A", "B", "C", "D"}},
        ReadCase{"ctrl_z_inside_line_6",
                 crlfFile("H", {"*A", "*B", "*C", "*D", "*Eve\x1aTail", "*F", "*G"}),
                 "H",
                 {"A", "B", "C", "D", "Eve"}},
        ReadCase{"one_character_and_empty_lines",
                 crlfFile("H", {"*A", "*", "", "*D"}),
                 "H",
                 {"A", "", "", "D"}},
        ReadCase{"line_of_300_characters",
                 crlfFile("H", {"*" + kLong.substr(1), "*B"}),
                 "H",
                 {kLong.substr(1), "B"}},
        ReadCase{"line_longer_than_a_read",
                 crlfFile("H", {"*" + std::string(10000, 'y'), "*B"}),
                 "H",
                 {std::string(10000, 'y'), "B"}},
        ReadCase{
            "cr_cr_and_cr_then_other_byte", "H\r*A\r\r*B\rXC\r\n*D", "H", {"A", "", "B", "C", "D"}},
        ReadCase{"crlf_split_between_reads",
                 crlfFile(kFullBuffer, {"*A", "*B"}),
                 kFullBuffer,
                 {"A", "B"}},
        ReadCase{"no_final_line_end", "H\r\n*A\r\n*B", "H", {"A", "B"}},
        ReadCase{"empty_file", "", "", {}},
        ReadCase{"lone_lf_and_high_bytes_are_name_bytes",
                 crlfFile("H", {"*Caf\xe9\nNo\x81\x8d\xff"}),
                 "H",
                 {"Caf\xe9\nNo\x81\x8d\xff"}}),
    rosterly::testing::ByLabel());

class ChoosingTheNamesFile : public ::testing::Test {
protected:
    ScratchDirectory m_directory;
};

TEST_F(ChoosingTheNamesFile, PrefersTheSavedNamesOverTheOriginals)
{
    writeFile("brackwater.dat", crlfFile("H", {"*Original"}));
    std::filesystem::create_directory("dat");
    writeFile("dat/names.dat", crlfFile("H", {"*Saved"}));

    EXPECT_EQ(readNamesFile(chooseNamesFile()).lines[0], "*Saved");
}

TEST_F(ChoosingTheNamesFile, TreatsADirectoryNamedNamesDatAsAbsent)
{
    writeFile("brackwater.dat", crlfFile("H", {"*Original"}));
    std::filesystem::create_directories("dat/names.dat");

    NamesReader reader;
    reader.open();
    reader.nextLine();
    EXPECT_EQ(reader.nextLine(), "*Original");
}

struct OpenFailure {
    const char* label;
    void (*prepare)();
    int errorNumber;
    const char* message;
};

class OpeningFails : public ::testing::TestWithParam<OpenFailure> {
protected:
    ScratchDirectory m_directory;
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
        EXPECT_EQ(error.errorNumber(), GetParam().errorNumber);
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningFails,
    ::testing::Values(
        OpenFailure{"no_file_at_all", [] {}, ENOENT, "File not found"},
        OpenFailure{"original_unreadable",
                    [] {
                        writeFile("brackwater.dat", "H\r\n");
                        std::filesystem::permissions("brackwater.dat",
                                                     std::filesystem::perms::none);
                    },
                    EACCES, "File access denied"},
        OpenFailure{"original_is_a_directory",
                    [] { std::filesystem::create_directory("brackwater.dat"); }, EISDIR,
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
                        writeFile("brackwater.dat", "H\r\n");
                        std::filesystem::create_directory("dat");
                        writeFile("dat/names.dat", "H\r\n");
                        std::filesystem::permissions("dat/names.dat", std::filesystem::perms::none);
                    },
                    EACCES, "File access denied"}),
    rosterly::testing::ByLabel());

TEST(SlotLine, DropsItsFirstCharacterForTheNameAndKeepsItAsTheMarker)
{
    EXPECT_EQ(slotName("*Ann"), "Ann");
    EXPECT_EQ(slotName("*"), "");
    EXPECT_EQ(slotName(""), "");
    EXPECT_EQ(slotMarker("+Ann"), '+');
    EXPECT_EQ(slotMarker(""), '*');
}

} // namespace
} // namespace rosterly
