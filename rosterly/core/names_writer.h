#pragma once

#include "names_file.h"

#include <array>
#include <filesystem>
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

// Replaces the file with the bytes, or leaves it as it was. The bytes go to
// a new temporary file beside the target, which is flushed to disk and then
// renamed over the target. The file replaced is kept as the backup (written
// the same way, before the target changes). A missing parent directory is
// created (one level); a target that is a symbolic link is written through,
// so the link stays. Temporary files that a save cut short by a crash left
// behind are removed first. On any failure the temporary files are removed
// and IoError is thrown with the system's error number.
void replaceFile(const std::filesystem::path& target, std::string_view bytes,
                 const std::filesystem::path& backup);

// The names of this program's temporary files for the target: the target's
// name, ".rosterly-" and six letters or digits.
bool isTemporaryFor(const std::filesystem::path& target, const std::filesystem::path& candidate);
std::filesystem::path temporaryName(const std::filesystem::path& target);

} // namespace rosterly
