#include "names_file.h"

#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace rosterly {
namespace {

using testing::crlfFile;
using testing::PrintTo;
using testing::ScratchDirectory;
using testing::Unprivileged;
using testing::writeFile;

using testing::ByLabel;
using testing::LineRuleCase;
using testing::lineRuleCases;

class ReadingTheNamesFile : public ::testing::TestWithParam<LineRuleCase> {
protected:
    ScratchDirectory m_directory;
};

TEST_P(ReadingTheNamesFile, GivesTheHeadingThenEachSlotsNameAndEmptyLinesPastTheEnd)
{
    const LineRuleCase& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadingTheNamesFile, ::testing::ValuesIn(lineRuleCases()),
                         ByLabel());

// A source that hands out one byte per read: every line end and Ctrl-Z falls
// on a read's edge somewhere.
class OneByteAtATime : public ByteSource {
public:
    explicit OneByteAtATime(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::size_t read(char* buffer, std::size_t size) override
    {
        if (m_next == m_bytes.size() || size == 0)
            return 0;
        *buffer = m_bytes[m_next++];
        return 1;
    }
    void close() override {}

private:
    std::string m_bytes;
    std::size_t m_next = 0;
};

class ReadingOneByteAtATime : public ::testing::TestWithParam<LineRuleCase> {};

TEST_P(ReadingOneByteAtATime, FollowsTheSameLineRules)
{
    const LineRuleCase& c = GetParam();
    NamesReader reader;
    reader.open(std::make_unique<OneByteAtATime>(c.bytes), "names");
    EXPECT_EQ(reader.nextLine(), c.heading);
    for (std::size_t i = 0; i < kSlotCount; ++i)
        EXPECT_EQ(slotName(reader.nextLine()), i < c.names.size() ? c.names[i] : "")
            << "slot " << i + 1;
    EXPECT_EQ(reader.nextLine(), "");
    reader.close();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadingOneByteAtATime, ::testing::ValuesIn(lineRuleCases()),
                         ByLabel());

class ReadingLongLines : public ::testing::Test {
protected:
    ScratchDirectory m_directory;
};

TEST_F(ReadingLongLines, TakesALineUpToTheLimitWholeAndRefusesALongerOneSayingWhere)
{
    const std::string longest(kMaxLineLength - 1, 'x');
    writeFile("brackwater.dat", crlfFile("H", {"*" + longest, "*" + longest + "y", "*C"}));

    NamesReader reader;
    reader.open();
    reader.nextLine();
    EXPECT_EQ(slotName(reader.nextLine()), longest);
    try {
        reader.nextLine();
        FAIL() << "a line over the limit was read";
    } catch (const LineTooLong& error) {
        EXPECT_STREQ(
            error.what(),
            "Line 3 of brackwater.dat is longer than 65536 bytes, too long to hold a name; "
            "the file was left as it is");
    }
}

TEST_F(ReadingLongLines, StopsEarlyInAFileWithoutLineEnds)
{
    writeFile("brackwater.dat", std::string(std::size_t{20} << 20, 'x'));

    NamesReader reader;
    reader.open();
    EXPECT_THROW(reader.nextLine(), LineTooLong);
}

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

#ifdef _WIN32
// A file held by another program that shares nothing, as a game or editor
// may; let go at the end of each test.
HANDLE g_held = INVALID_HANDLE_VALUE;

void holdWithoutSharing(const wchar_t* file)
{
    g_held
        = ::CreateFileW(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(g_held, INVALID_HANDLE_VALUE);
}
#endif

class OpeningFails : public ::testing::TestWithParam<OpenFailure> {
protected:
    void TearDown() override
    {
#ifdef _WIN32
        if (g_held != INVALID_HANDLE_VALUE)
            ::CloseHandle(std::exchange(g_held, INVALID_HANDLE_VALUE));
#endif
    }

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

std::vector<OpenFailure> openFailures()
{
#ifdef _WIN32
    return {{"no_file_at_all", [] {}, ERROR_FILE_NOT_FOUND, "File not found"},
            {"original_is_a_directory", [] { std::filesystem::create_directory("brackwater.dat"); },
             ERROR_ACCESS_DENIED, "File access denied"},
            {"original_held_without_sharing",
             [] {
                 writeFile("brackwater.dat", "H\r\n");
                 holdWithoutSharing(L"brackwater.dat");
             },
             ERROR_SHARING_VIOLATION, "I/O error 32"},
            // The saved file was chosen, so its failure stands; the original is not tried.
            {"saved_held_beside_a_readable_original",
             [] {
                 writeFile("brackwater.dat", "H\r\n");
                 std::filesystem::create_directory("dat");
                 writeFile("dat/names.dat", "H\r\n");
                 holdWithoutSharing(L"dat\\names.dat");
             },
             ERROR_SHARING_VIOLATION, "I/O error 32"}};
#else
    return {OpenFailure{"no_file_at_all", [] {}, ENOENT, "File not found"},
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
                            std::filesystem::permissions("dat/names.dat",
                                                         std::filesystem::perms::none);
                        },
                        EACCES, "File access denied"}};
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, OpeningFails, ::testing::ValuesIn(openFailures()),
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
