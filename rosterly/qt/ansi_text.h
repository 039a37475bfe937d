#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace rosterly {

// Whether this Qt can convert Windows-1252 (it takes the code page from ICU).
// Without it names would read as empty and save as nothing, so the program
// refuses to start.
bool ansiCodePageAvailable();

// Names are bytes in Windows-1252. Every one of the 256 bytes decodes to one
// character and encodes back to itself, so an untouched name saves unchanged.
QString decodeAnsi(std::string_view bytes);

// The Windows-1252 bytes of the text, or nothing when a character has no
// byte in that code page.
std::optional<std::string> encodeAnsi(const QString& text);

} // namespace rosterly
