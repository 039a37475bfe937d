#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rosterly {

// Names are bytes in code page 1252, whatever the system's own code page is.
// Every one of the 256 bytes decodes to one UTF-16 unit (the five bytes the
// code page leaves undefined to the control characters of the same value),
// and that unit encodes back to the same byte, so an untouched name saves
// unchanged.
std::u16string decodeWindows1252(std::string_view bytes);

// The code page 1252 bytes of the text, or nothing when a character has no
// byte there (a lone surrogate counts as such a character).
std::optional<std::string> encodeWindows1252(std::u16string_view text);

// The first character of the text that code page 1252 cannot store, whole
// (both halves of a surrogate pair); empty when there is none.
std::u16string firstUnencodable(std::u16string_view text);

} // namespace rosterly
