#include "names_writer.h"

#include "io_error.h"

#include <algorithm>
#include <random>

namespace rosterly {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTemporaryTag = ".rosterly-";
constexpr std::string_view kTemporaryLetters
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryLetterCount = 6;
} // namespace

bool fitsOnALine(std::string_view bytes)
{
    return bytes.find_first_of("\r\x1a") == std::string_view::npos;
}

std::string formatNamesFile(std::string_view heading, const std::array<char, kSlotCount>& markers,
                            const std::array<std::string, kSlotCount>& names)
{
    std::string text;
    text.append(heading).append(kLineEnd);
    for (std::size_t i = 0; i < kSlotCount; ++i)
        text.append(1, markers[i]).append(names[i]).append(kLineEnd);
    return text;
}

bool isTemporaryFor(const std::filesystem::path& target, const std::filesystem::path& candidate)
{
    const std::string prefix = target.filename().string() + std::string(kTemporaryTag);
    const std::string name = candidate.filename().string();
    if (name.size() != prefix.size() + kTemporaryLetterCount
        || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return name.find_first_not_of(kTemporaryLetters, prefix.size()) == std::string::npos;
}

std::filesystem::path temporaryName(const std::filesystem::path& target)
{
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kTemporaryLetters.size() - 1);
    std::string name = target.filename().string() + std::string(kTemporaryTag);
    for (std::size_t i = 0; i < kTemporaryLetterCount; ++i)
        name.push_back(kTemporaryLetters[pick(generator)]);
    return target.parent_path() / name;
}

namespace {

constexpr int kMostNameAttempts = 100;
// A save takes well under a second; a lock held longer than this belongs to
// a process that hangs, and the player is told rather than kept waiting.
constexpr std::chrono::milliseconds kLockWait{3000};

bool isInside(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Refuses, before anything is written, what the player or the game's
// archive put in the way of a save.
void checkTarget(const FileFacts& facts, const std::filesystem::path& gameFolder)
{
    using Kind = FileFacts::Kind;
    if (facts.kind == Kind::kLinkToNothing)
        throw SaveRefused("it is a link to a file that does not exist");
    if (!isInside(gameFolder, facts.finalPath))
        throw SaveRefused("it leads outside the game's folder");
    if (facts.kind == Kind::kDirectory || facts.kind == Kind::kOther)
        throw IoError(kAccessDenied);
    if (facts.readOnly)
        throw SaveRefused("it is marked read-only");
}

// The target and the game's folder, both named the same way: by drive
// letter, else (a volume without one, a RAM disk) by the volume's name.
struct Placed {
    FileFacts facts;
    std::filesystem::path gameFolder;
};

Placed place(SaveSystem& system, const std::filesystem::path& target)
{
    try {
        return {system.inspect(target, VolumeNaming::kDriveLetter),
                system.finalFolder(".", VolumeNaming::kDriveLetter)};
    } catch (const IoError&) {
        return {system.inspect(target, VolumeNaming::kVolumeName),
                system.finalFolder(".", VolumeNaming::kVolumeName)};
    }
}

// The new file under a temporary name: created, written, flushed and closed.
// Removed when it goes unless it took the target's place.
class NewFile {
public:
    NewFile(SaveSystem& system, const std::filesystem::path& target,
            const std::filesystem::path& folder)
        : m_system(system)
    {
        for (int attempt = 0;; ++attempt) {
            m_name = folder / temporaryName(target).filename();
            m_file = m_system.createNew(m_name);
            if (m_file)
                break;
            if (attempt == kMostNameAttempts)
                throw std::runtime_error("no free name for a temporary file was found beside it");
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile()
    {
        m_file.reset();
        if (!m_placed)
            m_system.remove(m_name);
    }

    OpenFile& file() { return *m_file; }
    // Closed before it moves: Windows moves no file that a handle holds
    // without sharing its deletion, as this one's does.
    void close() { m_file.reset(); }
    const std::filesystem::path& name() const { return m_name; }
    // From here on the name is the target's, no longer this file's to remove.
    void placed() { m_placed = true; }

private:
    SaveSystem& m_system;
    std::filesystem::path m_name;
    std::unique_ptr<OpenFile> m_file;
    bool m_placed = false;
};

// Renames onto the backup, which is ours to replace even where it is marked
// read-only (a game folder copied from a disc); Windows refuses that.
void renameToBackup(SaveSystem& system, const std::filesystem::path& from,
                    const std::filesystem::path& backup)
{
    if (system.exists(backup))
        system.makeWritable(backup);
    system.rename(from, backup);
}

// The replaced file's bytes under a temporary name until they are the
// backup. A failure before then puts them back as they were.
void replaceKeepingBackup(SaveSystem& system, NewFile& fresh, const std::filesystem::path& file,
                          const std::filesystem::path& backup)
{
    const std::filesystem::path kept = file.parent_path() / temporaryName(backup).filename();
    try {
        system.replace(file, fresh.name(), kept);
    } catch (...) {
        // A replace cut short half-way has moved the file and not the
        // replacement: the file goes back.
        if (!system.exists(file) && system.exists(kept))
            system.rename(kept, file);
        else
            system.remove(kept); // another name of the file, at most
        throw;
    }
    fresh.placed();
    try {
        renameToBackup(system, kept, backup);
    } catch (...) {
        system.rename(kept, file); // the old bytes back in their place
        throw;
    }
}

// A replaced file kept under a temporary name, back in the target's place,
// which is missing: all that ReplaceFileW cut short between its two moves
// left of the names last saved.
void putBack(SaveSystem& system, const std::filesystem::path& kept,
             const std::filesystem::path& target)
{
    system.rename(kept, target);
}

bool holdsTheSame(SaveSystem& system, const std::filesystem::path& file, const std::string& bytes)
{
    return system.exists(file) && system.read(file) == bytes;
}

// What saves cut short left in the folder, dealt with so that the names last
// saved are never lost. A replaced file kept under the backup's temporary
// name may be the only copy of them: when ReplaceFileW was cut short between
// its two moves (the target is then missing), or when a save died after its
// new file took the target's place and before the backup's rename.
SaveReport sweepLeftovers(SaveSystem& system, const std::filesystem::path& folder,
                          const std::filesystem::path& target, const std::filesystem::path& backup)
{
    SaveReport report;
    std::vector<std::filesystem::path> kept;
    for (const auto& name : system.list(folder)) {
        if (isTemporaryFor(target, name))
            system.remove(name); // never took the target's place: nobody's names
        else if (isTemporaryFor(backup, name))
            kept.push_back(name);
    }
    std::sort(kept.begin(), kept.end());
    for (const auto& name : kept) {
        if (!system.exists(target)) {
            putBack(system, name, target);
            report.restoredFrom = name;
            continue;
        }
        const std::string bytes = system.read(name);
        if (holdsTheSame(system, target, bytes) || holdsTheSame(system, backup, bytes))
            system.remove(name);
        else
            renameToBackup(system, name, backup);
    }
    return report;
}

FolderLock lockFolder(SaveSystem& system, const std::filesystem::path& folder)
{
    FolderLock lock = system.lockFolder(folder, kLockWait);
    if (lock.state == FolderLock::State::kBusy)
        throw SaveRefused("another save of the names in its folder has not ended");
    return lock;
}

} // namespace

std::filesystem::path restoreCutShort(const std::filesystem::path& target,
                                      const std::filesystem::path& backup, SaveSystem& system)
{
    try {
        const auto folder = target.parent_path();
        const auto here = folder.empty() ? std::filesystem::path(".") : folder;
        if (system.exists(target))
            return {};
        const FolderLock lock = system.lockFolder(here, kLockWait);
        if (lock.state != FolderLock::State::kHeld || system.exists(target))
            return {};
        std::vector<std::filesystem::path> kept;
        for (const auto& name : system.list(here))
            if (isTemporaryFor(backup, name))
                kept.push_back(name);
        if (kept.empty())
            return {};
        std::sort(kept.begin(), kept.end());
        putBack(system, kept.front(), target);
        return kept.front();
    } catch (const std::exception&) {
        return {}; // the next save tries again
    }
}

SaveReport replaceFile(const std::filesystem::path& target, std::string_view bytes,
                       const std::filesystem::path& backup, SaveSystem& system)
{
    const auto folder = target.parent_path();
    if (!folder.empty())
        system.makeFolder(folder);
    const auto here = folder.empty() ? std::filesystem::path(".") : folder;
    const FolderLock lock = lockFolder(system, here);
    Placed placed = place(system, target);
    checkTarget(placed.facts, placed.gameFolder);

    // Without a lock another save may be at work here: its files are not
    // this save's to judge.
    SaveReport report;
    if (lock.state == FolderLock::State::kHeld) {
        report = sweepLeftovers(system, here, target, backup);
        if (!report.restoredFrom.empty()) {
            placed = place(system, target);
            checkTarget(placed.facts, placed.gameFolder);
        }
    }
    const bool replacing = placed.facts.kind == FileFacts::Kind::kFile;
    const std::filesystem::path file = replacing ? placed.facts.finalPath : target;

    NewFile fresh(system, target, file.parent_path());
    fresh.file().write(bytes);
    if (replacing)
        fresh.file().takeAccessOf(file);
    fresh.file().flush();
    fresh.close();
    if (replacing) {
        replaceKeepingBackup(system, fresh, file, backup);
    } else {
        system.rename(fresh.name(), file);
        fresh.placed();
    }
    return report;
}

} // namespace rosterly
