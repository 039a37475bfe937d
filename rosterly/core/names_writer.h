#pragma once

#include "io_error.h"
#include "names_file.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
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
    // Makes the folder unless it exists; true when it made it.
    virtual bool makeFolder(const std::filesystem::path& folder) = 0;
    // Makes the names given and taken in the folder survive a power cut
    // (POSIX fsync of the folder). Windows has no such call for a folder: its
    // moves are written through as they are made.
    virtual void syncFolder(const std::filesystem::path& folder) = 0;
    // For a link to nothing, finalPath is where it leads where that can be
    // told, else empty.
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
    // Lets a rename replace the file where its read-only mark would stop that;
    // true when it took a mark off, which markReadOnly puts back.
    virtual bool makeWritable(const std::filesystem::path& file) = 0;
    virtual void markReadOnly(const std::filesystem::path& file) = 0;
    // When the file last took a name or bytes, by the file system's own clock
    // (POSIX's status change time, which a link or rename sets too); nothing
    // where the system keeps no such time or the file is gone.
    virtual std::optional<std::chrono::nanoseconds>
    changedAt(const std::filesystem::path& file) noexcept = 0;
    virtual bool exists(const std::filesystem::path& file) noexcept = 0;
    virtual void remove(const std::filesystem::path& file) noexcept = 0;
    // The files in the folder, by path.
    virtual std::vector<std::filesystem::path> list(const std::filesystem::path& folder) = 0;
};

// The system's own file access: POSIX or Win32.
SaveSystem& systemFiles();

// What a save did beyond writing the names: it first finished a save cut
// short, which had taken effect.
struct SaveReport {
    // The replaced file that a save cut short left as the only copy of the
    // names last saved, put back in the file's place; empty if none.
    std::filesystem::path restoredFrom;
    // The replaced file that a save cut short kept and that became the
    // backup, as that save would have made it; empty if none.
    std::filesystem::path finished;
    bool finishedAny() const { return !restoredFrom.empty() || !finished.empty(); }
};

// A save that failed after it had finished a save cut short (the report
// says what changed); the text gives the failure and then that.
class FailedAfterFinishing : public std::runtime_error {
public:
    FailedAfterFinishing(const std::string& failure, SaveReport report);
    const SaveReport& report() const noexcept { return m_report; }

private:
    SaveReport m_report;
};

// The names are in the file's place and the backup made, but the system
// did not confirm that the renames reached the disk (a failing disk): they
// may not survive a power cut. The text names the system's error.
class NotMadePermanent : public IoError {
public:
    NotMadePermanent(int errorNumber, SaveReport report);
    const SaveReport& report() const noexcept { return m_report; }

private:
    SaveReport m_report;
};

// Replaces the file with the bytes, or leaves it as it was.
//
// The rule: the file always holds the names of the last save that took
// effect, and the backup the names from before them. A save takes effect
// when it reports success, or when it is cut short (a crash, a power cut)
// after its new file took the file's place: the next start or save then
// finishes it. A save that fails changes neither file, except to finish an
// earlier one, and then its failure (FailedAfterFinishing) says so.
//
// The steps: the bytes go to a new temporary file beside the file the target
// leads to, flushed to disk, which then takes its place; the file replaced
// is kept under a temporary name and becomes the backup (replacing the
// previous one, read-only or not, its mark put back if that fails); the
// folders are synced. A save cut short leaves temporary files and, on
// Windows only (ReplaceFileW moves the file away before it moves the new one
// in), the file missing; on POSIX the file always holds one of the two.
//
// A missing folder is made (one level) and the folder holding it synced. A
// link is written through while it leads to a file inside the current
// directory (the game's folder); a link to nothing or out of that folder is
// refused, and so are a read-only file, a target that is the backup or a
// temporary file of a save, and a backup that is a folder (SaveRefused).
//
// Saves in one folder take turns under the folder's lock. Holding it, a
// save first deals with what saves cut short left, in the target's folder
// and in the folder of the file it leads to: a new file that never took the
// file's place is removed; a replaced file kept under a temporary name goes
// back in the file's place where a cut-short ReplaceFileW left it missing
// (the newest, see restoreCutShort), becomes the backup where neither file
// holds its bytes, and is removed where one does. Without locks, only what
// was last changed far longer ago than a save takes is judged, by the file
// system's own times, so that no other save at work loses its files.
// System failures throw IoError with the system's error number.
SaveReport replaceFile(const std::filesystem::path& target, std::string_view bytes,
                       const std::filesystem::path& backup, SaveSystem& system = systemFiles());

// At start, before the target is read: where the target is missing as only
// ReplaceFileW cut short between its two moves leaves it (the replaced file
// kept under the backup's temporary name, the new file beside it under the
// target's), puts the replaced file back in the target's place, and gives
// its name (empty if none). With several kept files, the newest by the file
// system's times. A target the player deleted is not put back, unless a
// cut-short save's files stand beside it as just described: those two
// cannot be told apart, and the names of the save cut short win. Never
// throws: where it cannot, the next save does it.
std::filesystem::path restoreCutShort(const std::filesystem::path& target,
                                      const std::filesystem::path& backup,
                                      SaveSystem& system = systemFiles());

// The names of this program's temporary files for the target: the target's
// name, ".rosterly-" and six letters or digits.
bool isTemporaryFor(const std::filesystem::path& target, const std::filesystem::path& candidate);
std::filesystem::path temporaryName(const std::filesystem::path& target);
// Another temporary name of the same file as the temporary name given.
std::filesystem::path anotherTemporaryName(const std::filesystem::path& temporary);

} // namespace rosterly
