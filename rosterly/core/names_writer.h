#pragma once

#include "names_file.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rosterly {

// False when the bytes would break a names file's lines: a CR ends a line
// and a Ctrl-Z ends the text. Any other byte, LF included, reads back as is.
bool fitsOnALine(std::string_view bytes);

// The names file for a heading, each slot's marker and each slot's name:
// heading, then marker + name per slot, every line ending in CR LF.
// The parts must all pass fitsOnALine, and no marker may be CR or Ctrl-Z.
std::string formatNamesFile(std::string_view heading, const std::array<char, kSlotCount>& markers,
                            const std::array<std::string, kSlotCount>& names);

// Replaces the file with the bytes, or leaves it as it was: the bytes go to a
// temporary file in the same directory, which is flushed to disk and renamed
// over the target. A missing parent directory is created (one level). On any
// failure the temporary file is removed and IoError is thrown.
void replaceFile(const std::filesystem::path& target, std::string_view bytes);

} // namespace rosterly
