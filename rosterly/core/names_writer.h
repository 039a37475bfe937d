#pragma once

#include "names_file.h"

#include <array>
#include <filesystem>
#include <functional>
#include <stdexcept>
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

// A save refused before anything was written; the text says why, of the file.
class SaveRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What stands at a path, as a save needs to know it.
struct FileFacts {
    enum class Kind { kMissing, kFile, kDirectory, kOther, kLinkToNothing };
    Kind kind = Kind::kMissing;
    bool readOnly = false;
    // The path with every link followed, absolute; for a missing file, its
    // folder's so followed and its own name.
    std::filesystem::path finalPath;
};

// The system calls a save is made of, one implementation per system (and a
// fake in tests). Each throws IoError with the system's error number.
class SaveSystem {
public:
    virtual ~SaveSystem() = default;
    // The folder's absolute path with every link followed.
    virtual std::filesystem::path finalFolder(const std::filesystem::path& folder) = 0;
    // Makes the folder unless it exists.
    virtual void makeFolder(const std::filesystem::path& folder) = 0;
    virtual FileFacts inspect(const std::filesystem::path& file) = 0;
    // Creates the file, which must not exist (false if it does), for
    // writing, held so that no other save removes it as a leftover.
    virtual bool createNew(const std::filesystem::path& file) = 0;
    virtual void write(std::string_view bytes) = 0;
    // Flushes the created file's bytes to disk.
    virtual void flush() = 0;
    // Gives the created file the mode and owner of the file it replaces,
    // where the system keeps them apart from the name.
    virtual void takeAccessOf(const std::filesystem::path& file) = 0;
    // Releases the created file.
    virtual void closeNew() noexcept = 0;
    // Puts the replacement in the file's place, the file itself then
    // standing under the name kept (which must be new); at no moment is
    // the file's name missing where the system allows.
    virtual void replace(const std::filesystem::path& file,
                         const std::filesystem::path& replacement,
                         const std::filesystem::path& kept)
        = 0;
    // Renames, replacing what the new name held.
    virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual bool exists(const std::filesystem::path& file) noexcept = 0;
    virtual void remove(const std::filesystem::path& file) noexcept = 0;
    // Removes, in the folder, the files whose name passes the test and that
    // no running save holds.
    virtual void removeUnheld(const std::filesystem::path& folder,
                              const std::function<bool(const std::filesystem::path&)>& isLeftover)
        = 0;
};

// The system's own file access: POSIX or Win32.
SaveSystem& systemFiles();

// Replaces the file with the bytes, or leaves it as it was. The bytes go to
// a new temporary file beside the file, flushed to disk, which then takes
// the file's place; the file replaced becomes the backup only once the new
// one is in place. A save that fails leaves the file and the backup as they
// were and no temporary file. A missing folder is made (one level). A link
// is written through while it leads to a file inside the current directory
// (the game's folder); a link to nothing or out of that folder is refused,
// and so is a read-only file (SaveRefused). Temporary files of the target
// and the backup that a save cut short by a crash left in the target's own
// folder are removed first. System failures throw IoError with the system's
// error number.
void replaceFile(const std::filesystem::path& target, std::string_view bytes,
                 const std::filesystem::path& backup, SaveSystem& system = systemFiles());

// The names of this program's temporary files for the target: the target's
// name, ".rosterly-" and six letters or digits.
bool isTemporaryFor(const std::filesystem::path& target, const std::filesystem::path& candidate);
std::filesystem::path temporaryName(const std::filesystem::path& target);

} // namespace rosterly
