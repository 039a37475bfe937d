#include "windows_1252.h"

#include <gtest/gtest.h>

namespace rosterly {
namespace {

TEST(Windows1252, EveryByteDecodesToOneCharacterAndEncodesBackToItself)
{
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        const std::u16string text = decodeWindows1252(byte);
        ASSERT_EQ(text.size(), 1u) << "byte " << value;
        EXPECT_EQ(encodeWindows1252(text), byte) << "byte " << value;
    }
}

TEST(Windows1252, DecodesTheCodePagesOwnCharacters)
{
    EXPECT_EQ(decodeWindows1252("Caf\xe9 \x80 \x93x\x94 \x9f \x8a"),
              u"Caf\u00e9 \u20ac \u201cx\u201d \u0178 \u0160");
    EXPECT_EQ(encodeWindows1252(u"\u00d1u\u00f1ez \u2019 \u2122"),
              "\xd1u\xf1"
              "ez \x92 \x99");
}

TEST(Windows1252, RefusesCharactersTheCodePageLacksAndNamesTheFirstWhole)
{
    EXPECT_EQ(encodeWindows1252(u"Zh\u4e2d"), std::nullopt);
    EXPECT_EQ(encodeWindows1252(u"\u0100"), std::nullopt);
    EXPECT_EQ(encodeWindows1252(u"\U0001F600"), std::nullopt);
    EXPECT_EQ(encodeWindows1252(std::u16string(1, u'\xd800')), std::nullopt);
    EXPECT_EQ(firstUnencodable(u"Ann \u00e9 \U0001F600 \u4e2d"), u"\U0001F600");
    EXPECT_EQ(firstUnencodable(u"Li \u4e2d\u4e2e"), u"\u4e2d");
    EXPECT_EQ(firstUnencodable(u"Ann \u20ac"), u"");
}

} // namespace
} // namespace rosterly
