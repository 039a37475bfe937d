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

std::filesystem::path anotherTemporaryName(const std::filesystem::path& temporary)
{
    const std::string name = temporary.filename().string();
    const std::size_t tag = name.rfind(kTemporaryTag);
    return temporaryName(temporary.parent_path() / name.substr(0, tag));
}

FailedAfterFinishing::FailedAfterFinishing(const std::string& failure, SaveReport report)
    : std::runtime_error(
        failure
        + (report.restoredFrom.empty()
               ? "; first, a save cut short was finished: its names had taken effect, and the "
                 "backup now holds the names from before them"
               : "; first, the file that a save cut short had left missing was put back from "
                   + report.restoredFrom.filename().string())),
      m_report(std::move(report))
{}

NotMadePermanent::NotMadePermanent(int errorNumber, SaveReport report)
    : IoError(errorNumber, "the system did not confirm that they reached the disk: "),
      m_report(std::move(report))
{}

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
// Without the folder's lock, a leftover is judged only when it was last
// changed this long before this save's own new file was written, both times
// taken by the same file system, so that no machine's clock is trusted. A
// save holds its files well under a second; an hour leaves room for one
// stalled by a slow network share, and a crash's leftover merely stays an
// hour longer.
constexpr std::chrono::nanoseconds kStaleAfter = std::chrono::hours(1);

bool isInside(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

std::filesystem::path orHere(const std::filesystem::path& folder)
{
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The target, its folder, the backup's own name and the game's folder, all
// named the same way: by drive letter, else (a volume without one, a RAM
// disk) by the volume's name.
struct Placed {
    FileFacts facts;
    FileFacts backupFacts;
    std::filesystem::path folder; // the target's, links followed
    std::filesystem::path backupName; // the backup's folder followed, not the backup
    std::filesystem::path gameFolder;
};

Placed place(SaveSystem& system, const std::filesystem::path& target,
             const std::filesystem::path& backup)
{
    const auto placeBy = [&](VolumeNaming naming) {
        return Placed{system.inspect(target, naming), system.inspect(backup, naming),
                      system.finalFolder(orHere(target.parent_path()), naming),
                      system.finalFolder(orHere(backup.parent_path()), naming) / backup.filename(),
                      system.finalFolder(".", naming)};
    };
    try {
        return placeBy(VolumeNaming::kDriveLetter);
    } catch (const IoError&) {
        return placeBy(VolumeNaming::kVolumeName);
    }
}

// The file the target leads to where it is missing (a link to nothing
// included, where the system tells where it leads); empty otherwise.
std::filesystem::path missingFile(const Placed& placed)
{
    using Kind = FileFacts::Kind;
    const Kind kind = placed.facts.kind;
    if ((kind != Kind::kMissing && kind != Kind::kLinkToNothing)
        || !isInside(placed.gameFolder, placed.facts.finalPath))
        return {};
    return placed.facts.finalPath;
}

// Refuses, before anything is written, a target or backup that a save
// would harm or that would harm it. A link to nothing is refused only after
// the sweep, which may put back the file it leads to.
void checkPlace(const Placed& placed, const std::filesystem::path& target,
                const std::filesystem::path& backup)
{
    using Kind = FileFacts::Kind;
    const auto& to = placed.facts.finalPath;
    if (!to.empty() && !isInside(placed.gameFolder, to))
        throw SaveRefused("it leads outside the game's folder");
    if (!to.empty() && to == placed.backupName)
        throw SaveRefused("it leads to " + backup.filename().string()
                          + ", where a save keeps the names it replaces");
    if (isTemporaryFor(target, to) || isTemporaryFor(backup, to))
        throw SaveRefused("it leads to a temporary file of a save");
    if (placed.backupFacts.kind == Kind::kDirectory)
        throw SaveRefused(backup.filename().string()
                          + ", where a save keeps the names it replaces, is a folder");
    if (placed.backupFacts.kind == Kind::kOther)
        throw SaveRefused(backup.filename().string()
                          + ", where a save keeps the names it replaces, is not a file");
    if (placed.facts.kind == Kind::kDirectory || placed.facts.kind == Kind::kOther)
        throw IoError(kAccessDenied);
    if (placed.facts.readOnly)
        throw SaveRefused("it is marked read-only");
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
// read-only (a game folder copied from a disc); Windows refuses that. On a
// failure the mark goes back, and the backup is named as the file at fault.
void renameToBackup(SaveSystem& system, const std::filesystem::path& from,
                    const std::filesystem::path& backup)
{
    const bool wasReadOnly = system.exists(backup) && system.makeWritable(backup);
    try {
        system.rename(from, backup);
    } catch (const IoError& failure) {
        if (wasReadOnly) {
            try {
                system.markReadOnly(backup);
            } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the rename's failure
                                              // is the one to report
            }
        }
        throw IoError(failure.errorNumber(),
                      backup.filename().string() + " could not be replaced: ");
    }
}

// Syncs folders, going on past a failure (the renames are made either way)
// and keeping the first for the report.
class Syncs {
public:
    explicit Syncs(SaveSystem& system) : m_system(system) {}
    void sync(const std::filesystem::path& folder)
    {
        try {
            m_system.syncFolder(orHere(folder));
        } catch (const IoError& failure) {
            if (m_error == 0)
                m_error = failure.errorNumber();
        }
    }
    int error() const { return m_error; }

private:
    SaveSystem& m_system;
    int m_error = 0;
};

// The replaced file's bytes under a temporary name until they are the
// backup. A failure before then puts them back as they were.
void replaceKeepingBackup(SaveSystem& system, NewFile& fresh, const std::filesystem::path& file,
                          const std::filesystem::path& backup, Syncs& syncs)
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
    syncs.sync(file.parent_path());
    try {
        renameToBackup(system, kept, backup);
    } catch (...) {
        system.rename(kept, file); // the old bytes back in their place
        throw;
    }
    syncs.sync(backup.parent_path());
}

bool holdsTheSame(SaveSystem& system, const std::filesystem::path& file, const std::string& bytes)
{
    return system.exists(file) && system.read(file) == bytes;
}

// What saves cut short left in one folder.
struct Leftovers {
    std::vector<std::filesystem::path> fresh; // new files under the target's temporary names
    std::vector<std::filesystem::path> kept; // replaced files, oldest first
};

// Kept files oldest first by the file system's own times (those without
// first), then by name. The one rule for which is newest: the restore puts
// back the last, and the sweep makes each the backup in turn, the last last.
void oldestFirst(SaveSystem& system, std::vector<std::filesystem::path>& files)
{
    std::vector<std::pair<std::optional<std::chrono::nanoseconds>, std::filesystem::path>> timed;
    timed.reserve(files.size());
    for (auto& file : files)
        timed.emplace_back(system.changedAt(file), std::move(file));
    std::sort(timed.begin(), timed.end());
    files.clear();
    for (auto& entry : timed)
        files.push_back(std::move(entry.second));
}

template <class MayJudge>
Leftovers findLeftovers(SaveSystem& system, const std::filesystem::path& folder,
                        const std::filesystem::path& target, const std::filesystem::path& backup,
                        MayJudge mayJudge)
{
    Leftovers found;
    for (auto& name : system.list(folder)) {
        if (!mayJudge(name))
            continue;
        if (isTemporaryFor(target, name))
            found.fresh.push_back(std::move(name));
        else if (isTemporaryFor(backup, name))
            found.kept.push_back(std::move(name));
    }
    oldestFirst(system, found.kept);
    return found;
}

// The file ReplaceFileW cut short between its two moves left: the replaced
// file kept, and beside it the new file that never moved in. A kept file
// alone is not enough: it may be an older crash's, the file it replaced
// since deleted by the player. Several: the newest.
std::optional<std::filesystem::path> cutShortReplace(const Leftovers& found)
{
    if (found.kept.empty() || found.fresh.empty())
        return std::nullopt;
    return found.kept.back();
}

// The folders where saves make their files: the target's, and that of the
// file it leads to.
std::vector<std::filesystem::path> leftoverFolders(const Placed& placed,
                                                   const std::filesystem::path& here)
{
    std::vector<std::filesystem::path> folders{here};
    const auto there = placed.facts.finalPath.parent_path();
    if (!placed.facts.finalPath.empty() && there != placed.folder
        && isInside(placed.gameFolder, there))
        folders.push_back(there);
    return folders;
}

// What saves cut short left, dealt with so that the names of the last save
// that took effect are never lost. A replaced file kept under the backup's
// temporary name may hold the only copy of some: when ReplaceFileW was cut
// short between its two moves (the file is then missing), or when a save
// died after its new file took the file's place and before the backup's
// rename (its names have taken effect; the kept file's are the backup's).
// What it finished goes in the report as it goes, for a failure to tell.
template <class MayJudge>
void sweepLeftovers(SaveSystem& system, const Placed& placed, const std::filesystem::path& here,
                    const std::filesystem::path& target, const std::filesystem::path& backup,
                    bool mayRestore, MayJudge mayJudge, SaveReport& report)
{
    const auto missing = missingFile(placed);
    for (const auto& folder : leftoverFolders(placed, here)) {
        Leftovers found = findLeftovers(system, folder, target, backup, mayJudge);
        const bool missingHere = !missing.empty()
            && (folder == missing.parent_path()
                || (folder == here && placed.folder == missing.parent_path()));
        if (mayRestore && missingHere) {
            if (const auto restore = cutShortReplace(found)) {
                system.rename(*restore, missing);
                report.restoredFrom = *restore;
                found.kept.pop_back();
            }
        }
        for (const auto& name : found.fresh)
            system.remove(name); // never took the file's place: nobody's names
        const auto file = missing.empty() ? placed.facts.finalPath : missing;
        for (const auto& name : found.kept) {
            const std::string bytes = system.read(name);
            if (holdsTheSame(system, file, bytes) || holdsTheSame(system, backup, bytes)) {
                system.remove(name);
            } else {
                renameToBackup(system, name, backup);
                report.finished = name;
            }
        }
    }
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
        const auto here = orHere(target.parent_path());
        const FolderLock lock = system.lockFolder(here, kLockWait);
        if (lock.state != FolderLock::State::kHeld)
            return {};
        const Placed placed = place(system, target, backup);
        const auto missing = missingFile(placed);
        if (missing.empty())
            return {};
        // Listed as the target's folder is named where it is that one, so
        // that the name given back reads as the player knows it.
        const auto folder = missing.parent_path() == placed.folder ? here : missing.parent_path();
        const auto restore = cutShortReplace(
            findLeftovers(system, folder, target, backup, [](const auto&) { return true; }));
        if (!restore)
            return {};
        system.rename(*restore, missing);
        Syncs(system).sync(missing.parent_path());
        return *restore;
    } catch (const std::exception&) {
        return {}; // the next save tries again
    }
}

SaveReport replaceFile(const std::filesystem::path& target, std::string_view bytes,
                       const std::filesystem::path& backup, SaveSystem& system)
{
    const auto folder = target.parent_path();
    const auto here = orHere(folder);
    // The folder holding the new folder names it only once that is synced.
    if (!folder.empty() && system.makeFolder(folder))
        system.syncFolder(orHere(folder.parent_path()));
    const FolderLock lock = lockFolder(system, here);
    const bool held = lock.state == FolderLock::State::kHeld;
    Placed placed = place(system, target, backup);
    checkPlace(placed, target, backup);

    SaveReport report;
    try {
        if (held) {
            sweepLeftovers(
                system, placed, here, target, backup, true, [](const auto&) { return true; },
                report);
            if (!report.restoredFrom.empty()) {
                placed = place(system, target, backup);
                checkPlace(placed, target, backup);
            }
        }
        if (placed.facts.kind == FileFacts::Kind::kLinkToNothing)
            throw SaveRefused("it is a link to a file that does not exist");
        const bool replacing = placed.facts.kind == FileFacts::Kind::kFile;
        const std::filesystem::path file = replacing ? placed.facts.finalPath : target;

        NewFile fresh(system, target, file.parent_path());
        fresh.file().write(bytes);
        if (replacing)
            fresh.file().takeAccessOf(file);
        fresh.file().flush();
        fresh.close();
        if (!held) {
            // Another save may be at work here: only what is far older than
            // this save's own file is judged, and nothing put back.
            if (const auto now = system.changedAt(fresh.name())) {
                sweepLeftovers(
                    system, placed, here, target, backup, false,
                    [&](const std::filesystem::path& name) {
                        const auto changed = system.changedAt(name);
                        return changed && *changed + kStaleAfter < *now;
                    },
                    report);
            }
        }
        Syncs syncs(system);
        if (replacing) {
            replaceKeepingBackup(system, fresh, file, backup, syncs);
        } else {
            system.rename(fresh.name(), file);
            fresh.placed();
            syncs.sync(file.parent_path());
        }
        if (syncs.error() != 0)
            throw NotMadePermanent(syncs.error(), report);
    } catch (const NotMadePermanent&) {
        throw;
    } catch (const std::exception& failure) {
        if (report.finishedAny())
            throw FailedAfterFinishing(failure.what(), report);
        throw;
    }
    return report;
}

} // namespace rosterly
