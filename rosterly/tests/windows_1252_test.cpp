/*
 * Checks the Windows-1252 conversions by round trips, against the system's own tables, and with
 * fixed examples. systemCharacter supplies the reference values, from MultiByteToWideChar under
 * Windows and from iconv elsewhere. The expectations set the contract: each byte decodes to one
 * UTF-16 unit, and a text with any character the code page lacks encodes to std::nullopt as a
 * whole.
 */
#include "windows_1252.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace rosterly {
namespace {

TEST(Windows1252, EveryByteDecodesToOneCharacterAndEncodesBackToItself)
{
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        const std::u16string text = decodeWindows1252(byte);
        ASSERT_EQ(text.size(), 1u) << "byte " << value;
        EXPECT_EQ(encodeWindows1252(text), byte) << "byte " << value;
    }
}

// The character of a byte by the system's own code page 1252 (iconv's
// CP1252 here, Windows' table under Windows), or nothing where it has none.
std::optional<char16_t> systemCharacter(unsigned char byte)
{
#ifdef _WIN32
    wchar_t character = 0;
    const char in = static_cast<char>(byte);
    if (::MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, &in, 1, &character, 1) != 1)
        return std::nullopt;
    return static_cast<char16_t>(character);
#else
    const iconv_t converter = ::iconv_open("UTF-16LE", "CP1252");
    if (reinterpret_cast<std::intptr_t>(converter) == -1)
        return std::nullopt;
    char in = static_cast<char>(byte);
    std::array<unsigned char, 4> out{};
    char* inAt = &in;
    auto* outAt = reinterpret_cast<char*>(out.data());
    std::size_t inLeft = 1;
    std::size_t outLeft = out.size();
    const std::size_t converted = ::iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    ::iconv_close(converter);
    // One UTF-16 unit fills two of the four output bytes, so anything but two left over is not a
    // single character.
    if (converted == static_cast<std::size_t>(-1) || outLeft != 2)
        return std::nullopt;
    // The low byte comes first: for the euro sign 0xAC and 0x20 give 0x20AC.
    return static_cast<char16_t>(out[0] | (out[1] << 8));
#endif
}

TEST(Windows1252, MapsTheBytes0x80To0x9FAsTheSystemsCodePageDoes)
{
    int mapped = 0;
    for (unsigned value = 0x80; value <= 0x9f; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        const std::optional<char16_t> expected = systemCharacter(byte);
        // The five bytes the code page leaves undefined have no character,
        // or (on Windows) the control character of their own value.
        if (!expected || *expected == value)
            continue;
        ++mapped;
        const std::string bytes(1, static_cast<char>(byte));
        EXPECT_EQ(decodeWindows1252(bytes), std::u16string(1, *expected))
            << "byte 0x" << std::hex << value;
        EXPECT_EQ(encodeWindows1252(std::u16string(1, *expected)), bytes)
            << "byte 0x" << std::hex << value;
    }
    // 32 bytes less the five undefined ones. Without this count the test would pass even if the
    // system's converter failed for every byte.
    EXPECT_EQ(mapped, 27) << "the system's code page 1252 maps 27 of these bytes";
    EXPECT_EQ(encodeWindows1252(u"\u0080"), std::nullopt) << "the euro sign's byte holds U+20AC";
    EXPECT_EQ(encodeWindows1252(u"\u009e"), std::nullopt);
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
    // Half of a surrogate pair is no character, so it must be refused too.
    EXPECT_EQ(encodeWindows1252(std::u16string(1, u'\xd800')), std::nullopt);
    // The emoji takes two UTF-16 units and must be returned with both, not cut to its first half.
    EXPECT_EQ(firstUnencodable(u"Ann \u00e9 \U0001F600 \u4e2d"), u"\U0001F600");
    EXPECT_EQ(firstUnencodable(u"Li \u4e2d\u4e2e"), u"\u4e2d");
    // An empty result means that everything can be encoded.
    EXPECT_EQ(firstUnencodable(u"Ann \u20ac"), u"");
}

} // namespace
} // namespace rosterly
