/*
 * Converts names between code page 1252 bytes and UTF-16, one unit per byte. Decoding looks bytes
 * 0x80 to 0x9F up by index and cannot refuse a byte; encoding searches the same table by value and
 * can. firstUnencodable applies the same test to a unit as encodeWindows1252, so it finds a
 * character exactly when that function returns nothing.
 */
#include "windows_1252.h"

#include <array>

namespace rosterly {

namespace {

// The characters of bytes 0x80 to 0x9F; every other byte is its own code.
constexpr std::array<char16_t, 32> kHighControls
    = {u'\u20ac', u'\u0081', u'\u201a', u'\u0192', u'\u201e', u'\u2026', u'\u2020', u'\u2021',
       u'\u02c6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008d', u'\u017d', u'\u008f',
       u'\u0090', u'\u2018', u'\u2019', u'\u201c', u'\u201d', u'\u2022', u'\u2013', u'\u2014',
       u'\u02dc', u'\u2122', u'\u0161', u'\u203a', u'\u0153', u'\u009d', u'\u017e', u'\u0178'};

constexpr unsigned kFirstControl = 0x80;
constexpr unsigned kLastControl = 0x9f;

std::optional<char> encodeUnit(char16_t unit)
{
    // U+0080 to U+009F are not passed through but searched for: U+0081 is in the table and gives
    // byte 0x81, while U+0080 is refused, because byte 0x80 stands for U+20AC.
    if (unit < kFirstControl || (unit > kLastControl && unit <= 0xff))
        return static_cast<char>(unit);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == unit)
            return static_cast<char>(kFirstControl + i);
    return std::nullopt;
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xdc00 && unit <= 0xdfff;
}

} // namespace

std::u16string decodeWindows1252(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, byte 0x80 is -128; as unsigned char it is 128 and picks entry 0.
        const auto value = static_cast<unsigned char>(byte);
        if (value >= kFirstControl && value <= kLastControl)
            text.push_back(kHighControls[value - kFirstControl]);
        else
            text.push_back(static_cast<char16_t>(value));
    }
    return text;
}

std::optional<std::string> encodeWindows1252(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const char16_t unit : text) {
        const auto byte = encodeUnit(unit);
        if (!byte)
            return std::nullopt;
        bytes.push_back(*byte);
    }
    return bytes;
}

std::u16string firstUnencodable(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (encodeUnit(text[i]))
            continue;
        // The length test comes before text[i + 1] is read, so a high surrogate at the very end is
        // returned alone.
        const bool pair
            = isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]);
        return std::u16string(text.substr(i, pair ? 2 : 1));
    }
    return {};
}

} // namespace rosterly
