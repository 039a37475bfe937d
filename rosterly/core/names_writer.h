#pragma once

#include "names_file.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// How a final path names its volume: by drive letter where the system has
// one, else by the volume's own name (Windows' \\?\Volume{...}), which
// every volume has. POSIX paths have one naming only.
enum class VolumeNaming { kDriveLetter, kVolumeName };

// A file a save created and holds open for writing; closed when it goes.
class OpenFile {
public:
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    virtual ~OpenFile() = default;
    virtual void write(std::string_view bytes) = 0;
    // Flushes the bytes written to disk.
    virtual void flush() = 0;
    // Gives the file the mode and owner of the file it replaces, where the
    // system keeps them apart from the name and the process may set them.
    virtual void takeAccessOf(const std::filesystem::path& file) = 0;
};

// Held while a save works in a folder, so that a second save there waits
// for it; released when it goes (and when the process dies).
class FolderHold {
public:
    FolderHold() = default;
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;
    virtual ~FolderHold() = default;
};

// What taking a folder's lock gave.
struct FolderLock {
    enum class State { kHeld, kBusy, kUnsupported };
    State state = State::kUnsupported;
    std::unique_ptr<FolderHold> hold; // set when held
};

// The system calls a save is made of, one implementation per system (and a
// fake in tests). Each throws IoError with the system's error number.
class SaveSystem {
public:
    virtual ~SaveSystem() = default;
    // The folder's absolute path with every link followed.
    virtual std::filesystem::path finalFolder(const std::filesystem::path& folder,
                                              VolumeNaming naming)
        = 0;
    // Makes the folder unless it exists.
    virtual void makeFolder(const std::filesystem::path& folder) = 0;
    virtual FileFacts inspect(const std::filesystem::path& file, VolumeNaming naming) = 0;
    // Takes the folder's save lock, waiting for it up to the time given:
    // busy when another process still holds it, unsupported where the file
    // system has no locks.
    virtual FolderLock lockFolder(const std::filesystem::path& folder,
                                  std::chrono::milliseconds wait)
        = 0;
    // Creates the file, which must not exist (nullptr if it does), for writing.
    virtual std::unique_ptr<OpenFile> createNew(const std::filesystem::path& file) = 0;
    virtual std::string read(const std::filesystem::path& file) = 0;
    // Puts the closed replacement in the file's place, the file itself then
    // standing under the name kept (which must be new). POSIX gives the file
    // its second name first and then renames the replacement over it, so the
    // name always holds one of the two; Windows' ReplaceFileW renames the file
    // away before it moves the replacement in, and a crash between the two
    // leaves the name missing.
    virtual void replace(const std::filesystem::path& file,
                         const std::filesystem::path& replacement,
                         const std::filesystem::path& kept)
        = 0;
    // Renames, replacing what the new name held, unless it is read-only where
    // the system refuses that (Windows).
    virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Lets a rename replace the file where its read-only mark would stop that.
    virtual void makeWritable(const std::filesystem::path& file) = 0;
    virtual bool exists(const std::filesystem::path& file) noexcept = 0;
    virtual void remove(const std::filesystem::path& file) noexcept = 0;
    // The files in the folder, by path.
    virtual std::vector<std::filesystem::path> list(const std::filesystem::path& folder) = 0;
};

// The system's own file access: POSIX or Win32.
SaveSystem& systemFiles();

// What a save did beyond writing the names.
struct SaveReport {
    // The leftover of a save cut short that held the only copy of the names
    // last saved, put back in the file's place before the save; empty if none.
    std::filesystem::path restoredFrom;
};

// Replaces the file with the bytes, or leaves it as it was. The bytes go to
// a new temporary file beside the file, flushed to disk, which then takes
// the file's place; the file replaced becomes the backup (replacing the
// previous one, read-only or not) once the new one is in place. A save that
// fails leaves the file and the backup as they were (once leftovers were
// dealt with, as below) and no temporary file.
// A missing folder is made (one level). A link is written through while it
// leads to a file inside the current directory (the game's folder); a link
// to nothing or out of that folder is refused, and so is a read-only file
// (SaveRefused). Saves in one folder take turns; where the file system has
// no locks, a save goes ahead alone and leaves leftovers as they are.
// Otherwise the leftovers of saves cut short (temporary files of the target
// and the backup in the target's own folder) are dealt with first: a
// replaced file left under a temporary name goes back in the file's place if
// that is missing, becomes the backup if neither file holds its bytes, and
// is removed only when one does; a new file that never took its place is
// removed. System failures throw IoError with the system's error number.
SaveReport replaceFile(const std::filesystem::path& target, std::string_view bytes,
                       const std::filesystem::path& backup, SaveSystem& system = systemFiles());

// At start, before the target is read: where the target is missing and a
// replaced file that a save cut short kept under the backup's temporary name
// is there, puts it back in the target's place, and gives its name (empty
// if none). Never throws: where it cannot, the next save does it.
std::filesystem::path restoreCutShort(const std::filesystem::path& target,
                                      const std::filesystem::path& backup,
                                      SaveSystem& system = systemFiles());

// The names of this program's temporary files for the target: the target's
// name, ".rosterly-" and six letters or digits.
bool isTemporaryFor(const std::filesystem::path& target, const std::filesystem::path& candidate);
std::filesystem::path temporaryName(const std::filesystem::path& target);

} // namespace rosterly
