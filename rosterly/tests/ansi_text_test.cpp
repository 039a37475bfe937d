/*
 * Checks the Windows-1252 conversions against the Qt in use: first that the code page is there at
 * all, then the round trip of all 256 bytes, some known characters, and the refusal of characters
 * without a byte.
 */
#include "ansi_text.h"

#include <gtest/gtest.h>

namespace rosterly {
namespace {

TEST(AnsiText, IsAvailableInThisQt)
{
    EXPECT_TRUE(ansiCodePageAvailable());
}

TEST(AnsiText, EveryByteDecodesToOneCharacterAndEncodesBackToItself)
{
    for (int value = 0; value < 256; ++value) {
        // Built by count, so value 0 gives a string of one NUL byte, not an empty one.
        const std::string byte(1, static_cast<char>(value));
        const QString text = decodeAnsi(byte);
        ASSERT_EQ(text.size(), 1) << "byte " << value;
        EXPECT_EQ(encodeAnsi(text), byte) << "byte " << value;
    }
}

TEST(AnsiText, DecodesTheCodePagesOwnCharacters)
{
    EXPECT_EQ(decodeAnsi("Caf\xe9 \x80 \x93x\x94 \x9f"),
              QStringLiteral(u"Caf\u00e9 \u20ac \u201cx\u201d \u0178"));
    // The literal is split because the e after \xf1 would otherwise be read as another hex digit.
    EXPECT_EQ(encodeAnsi(QStringLiteral(u"\u00d1u\u00f1ez \u2019")),
              "\xd1u\xf1"
              "ez \x92");
}

TEST(AnsiText, RefusesCharactersTheCodePageLacks)
{
    EXPECT_EQ(encodeAnsi(QStringLiteral(u"Zh\u4e2d")), std::nullopt);
    EXPECT_EQ(encodeAnsi(QString::fromUcs4(U"\U0001F600")), std::nullopt);
    EXPECT_EQ(encodeAnsi(QStringLiteral(u"\u0100")), std::nullopt);
}

} // namespace
} // namespace rosterly
