/*
 * Checks the texts that errors are shown with. IoError is tested with a table of error numbers for
 * each platform and with a context put in front, and withFullStop with endings on both sides of
 * the full stop in character order.
 */
#include "io_error.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace rosterly {
namespace {

#ifdef _WIN32
// The number differs by platform but has to give the same text, which lets the context test below
// run unchanged on both.
constexpr int kNotFound = 2;
#else
constexpr int kNotFound = ENOENT;
#endif

struct MessageCase {
    int errorNumber;
    const char* message;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of MessageCase; a
// failing case is then shown by its number.
void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << "errno " << c.errorNumber;
}

class IoErrorMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(IoErrorMessage, NamesTheFailureByItsNumber)
{
    const IoError error(GetParam().errorNumber);
    EXPECT_EQ(error.errorNumber(), GetParam().errorNumber);
    // Compares the characters; EXPECT_EQ would compare the two pointers.
    EXPECT_STREQ(error.what(), GetParam().message);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Numbers, IoErrorMessage,
                         ::testing::Values(MessageCase{2, "File not found"},
                                           MessageCase{3, "Invalid filename"},
                                           MessageCase{4, "Too many open files"},
                                           MessageCase{5, "File access denied"},
                                           MessageCase{32, "I/O error 32"}));
#else
// Several numbers share one text, as EACCES, EPERM and EISDIR do. The last two cases have no text
// of their own and show the number itself, here 5 for EIO and 16 for EBUSY.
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
#endif

TEST(IoError, PutsItsContextBeforeTheFixedText)
{
    // The temporary error lives until the comparison is done, so the pointer from what() is still
    // valid there.
    EXPECT_STREQ(IoError(kNotFound, "Could not read x: ").what(),
                 "Could not read x: File not found");
}

struct FullStopCase {
    const char* label;
    std::u16string message;
    std::u16string shown;
};

class FullStop : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(FullStop, IsAddedOnlyAfterACharacterThatSortsAfterIt)
{
    EXPECT_TRUE(withFullStop(GetParam().message) == GetParam().shown);
}

// The full stop is U+002E. The space (U+0020), the exclamation mark (U+0021) and the dash (U+002D)
// sort before it and get none; the slash (U+002F) is the very next character and gets one, as do
// digits, the accented letter and the closing quotation mark. A text already ending in a full stop
// and an empty text stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Endings, FullStop,
    ::testing::Values(
        FullStopCase{"plain", u"File not found", u"File not found."},
        FullStopCase{"empty", u"", u""}, FullStopCase{"full_stop", u"Done.", u"Done."},
        FullStopCase{"space", u"Trailing space ", u"Trailing space "},
        FullStopCase{"dash", u"Dash-", u"Dash-"}, FullStopCase{"bang", u"Hey!", u"Hey!"},
        FullStopCase{"digit", u"I/O error 32", u"I/O error 32."},
        FullStopCase{"slash", u"Slash/", u"Slash/."},
        FullStopCase{"accented_letter", u"Caf\u00e9", u"Caf\u00e9."},
        FullStopCase{"quotation_mark", u"\u201cQuoted\u201d", u"\u201cQuoted\u201d."}),
    testing::ByLabel());

} // namespace
} // namespace rosterly
