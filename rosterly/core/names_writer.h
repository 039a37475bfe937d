#pragma once

#include "io_error.h"
#include "names_file.h"

#include <array>
#include <chrono>
#include <cstdint>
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
    // The folder's absolute path with every link followed. On POSIX the
    // folders this and inspect find stay open until the next save starts,
    // and the calls after them name files relative to those, so a folder
    // swapped for a link mid-save sends nothing outside. The Windows layer
    // names files by path: CreateFileW, MoveFileExW and ReplaceFileW take
    // no folder handle to name them from.
    virtual std::filesystem::path finalFolder(const std::filesystem::path& folder,
                                              VolumeNaming naming)
        = 0;
    // Makes the folder unless it exists; true when it made it.
    virtual bool makeFolder(const std::filesystem::path& folder) = 0;
    // Makes the names given and taken in the folder survive a power cut
    // (POSIX fsync of the folder). The Windows layer does nothing here: it
    // relies on MoveFileExW's write-through and on NTFS's own log for
    // ReplaceFileW, which has no such flag.
    virtual void syncFolder(const std::filesystem::path& folder) = 0;
    // For a link to nothing, finalPath is where the last link of its chain
    // leads where that can be told, else empty.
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
    // (POSIX's status change time, Windows' ChangeTime), which Linux and
    // Windows also set on a rename or link, though POSIX does not require
    // it; nothing where the file is gone.
    virtual std::optional<std::chrono::nanoseconds>
    changedAt(const std::filesystem::path& file) noexcept = 0;
    virtual bool exists(const std::filesystem::path& file) noexcept = 0;
    virtual void remove(const std::filesystem::path& file) noexcept = 0;
    // The files in the folder, by path.
    virtual std::vector<std::filesystem::path> list(const std::filesystem::path& folder) = 0;
    // The name of this machine, which a save's record gives so that a save
    // on another machine sharing the folder leaves it alone.
    virtual std::string machineName() = 0;
    // Whether replace, cut short, can leave the file's name missing.
    virtual bool replaceMayLeaveNameMissing() = 0;
    // Whether the error is a rename's across file systems, which none makes.
    virtual bool acrossFileSystems(int errorNumber) noexcept = 0;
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
// The steps: first a record of the save (SaveRecord) is written beside the
// target and flushed to disk, naming the files the save will make; then the
// bytes go to a new file beside the file the target leads to, flushed to
// disk, which then takes its place; the file replaced is kept under a name
// of the save's own and becomes the backup (replacing the previous one,
// read-only or not, its mark put back if that fails); the folders are
// synced; the record is removed. A failure puts back what the save changed;
// where that fails too, the message gives both failures and says what each
// file holds, and the record stays for the next start or save to finish.
//
// A missing folder is made (one level) and the folder holding it synced. A
// link is written through while it leads to a file inside the current
// directory (the game's folder); a link to nothing or out of that folder is
// refused, and so are a read-only file, a target that is the backup or a
// file of a save, and a backup that is a folder (SaveRefused).
//
// Saves in one folder take turns under the folder's lock (where the system
// has none, or on Windows where the mutex cannot be had, saves go on
// without it). A save first finishes, in the order of their steps, the
// saves whose records it finds beside the target, and touches only the
// files a record names: a record of this machine's while it holds the lock,
// any other only once it was written far longer ago than a save takes, by
// the file system's own times, as the lock may not reach another machine. A
// record's new file that never took the file's place is removed; its kept
// file goes back in the file's place where a cut-short ReplaceFileW left
// that missing, becomes the backup where the file still holds the record's
// new bytes, and is removed otherwise (a later save or the player has
// replaced the file since). Files of earlier versions, which kept no
// record, are judged as before only where no harm can come of it: a kept
// file byte for byte the file or the backup is removed, and the pair a
// cut-short ReplaceFileW left puts the file back (see restoreCutShort).
// System failures throw IoError with the system's error number.
SaveReport replaceFile(const std::filesystem::path& target, std::string_view bytes,
                       const std::filesystem::path& backup, SaveSystem& system = systemFiles());

// At start, before the target is read: finishes the saves of this machine
// whose records stand beside the target, as replaceFile does, and gives the
// name of the kept file it put back in the target's place (empty if none).
// Where an earlier version's ReplaceFileW was cut short between its two
// moves (the target missing, the replaced file kept under the backup's
// temporary name and the new file beside it under the target's), on a
// system whose replace can leave that, it puts the newest such kept file
// back. Never throws: where it cannot, the next save does it.
std::filesystem::path restoreCutShort(const std::filesystem::path& target,
                                      const std::filesystem::path& backup,
                                      SaveSystem& system = systemFiles());

// What a save records before its first step, its paths relative to the
// game's folder: the file it replaces (or makes), the backup, the new file
// and the kept file it will make, and the length and hash of the new bytes.
struct SaveRecord {
    std::string machine;
    std::filesystem::path file;
    std::filesystem::path backup;
    std::filesystem::path fresh;
    std::filesystem::path kept;
    std::uint64_t length = 0;
    std::uint64_t hash = 0;
    bool mayLeaveNameMissing = false; // the replace was ReplaceFileW's
};
std::string formatRecord(const SaveRecord& record);
// Nothing unless the text is a whole record with paths inside the folder.
std::optional<SaveRecord> parseRecord(std::string_view text);
std::uint64_t hashOf(std::string_view bytes);

// The names a save gives its own files, beside the target: the target's
// name, ".rosterly-", what the file is ("record", "new", "old") and six
// letters or digits.
std::filesystem::path saveFileName(const std::filesystem::path& target, std::string_view kind);
bool isSaveFileFor(const std::filesystem::path& target, std::string_view kind,
                   const std::filesystem::path& candidate);
// Where a replace that must copy the file it keeps makes the copy until it
// is whole.
std::filesystem::path partialCopyOf(const std::filesystem::path& kept);
// The names of earlier versions' temporary files for the target: the
// target's name, ".rosterly-" and six letters or digits.
bool isTemporaryFor(const std::filesystem::path& target, const std::filesystem::path& candidate);

} // namespace rosterly
