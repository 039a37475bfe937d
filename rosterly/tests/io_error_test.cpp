#include "io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace rosterly {
namespace {

struct MessageCase {
    int errorNumber;
    const char* message;
};

void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << "errno " << c.errorNumber;
}

class IoErrorMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(IoErrorMessage, NamesTheFailureByItsNumber)
{
    const IoError error(GetParam().errorNumber);
    EXPECT_EQ(error.errorNumber(), GetParam().errorNumber);
    EXPECT_STREQ(error.what(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Numbers, IoErrorMessage,
                         ::testing::Values(MessageCase{ENOENT, "File not found"},
                                           MessageCase{ENOTDIR, "Invalid filename"},
                                           MessageCase{ENAMETOOLONG, "Invalid filename"},
                                           MessageCase{EMFILE, "Too many open files"},
                                           MessageCase{ENFILE, "Too many open files"},
                                           MessageCase{EACCES, "File access denied"},
                                           MessageCase{EPERM, "File access denied"},
                                           MessageCase{EISDIR, "File access denied"},
                                           MessageCase{EIO, "I/O error 5"},
                                           MessageCase{EBUSY, "I/O error 16"}));

TEST(IoError, PutsItsContextBeforeTheFixedText)
{
    EXPECT_STREQ(IoError(ENOENT, "Could not read x: ").what(), "Could not read x: File not found");
}

struct FullStopCase {
    const char* message;
    const char* shown;
};

void PrintTo(const FullStopCase& c, std::ostream* out)
{
    *out << '"' << c.message << '"';
}

class FullStop : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(FullStop, IsAddedOnlyAfterACharacterThatSortsAfterIt)
{
    EXPECT_EQ(withFullStop(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Endings, FullStop,
                         ::testing::Values(FullStopCase{"File not found", "File not found."},
                                           FullStopCase{"", ""}, FullStopCase{"Done.", "Done."},
                                           FullStopCase{"Trailing space ", "Trailing space "},
                                           FullStopCase{"Dash-", "Dash-"},
                                           FullStopCase{"Hey!", "Hey!"},
                                           FullStopCase{"I/O error 32", "I/O error 32."},
                                           FullStopCase{"Slash/", "Slash/."},
                                           FullStopCase{"Caf\xc3\xa9", "Caf\xc3\xa9."}));

} // namespace
} // namespace rosterly
