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
constexpr std::string_view kRecordKind = "record";
constexpr std::string_view kNewKind = "new";
constexpr std::string_view kOldKind = "old";
constexpr std::string_view kRecordHeading = "Rosterly save record 1";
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

std::filesystem::path saveFileName(const std::filesystem::path& target, std::string_view kind)
{
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kTemporaryLetters.size() - 1);
    std::string name
        = target.filename().string() + std::string(kTemporaryTag) + std::string(kind) + "-";
    for (std::size_t i = 0; i < kTemporaryLetterCount; ++i)
        name.push_back(kTemporaryLetters[pick(generator)]);
    return target.parent_path() / name;
}

bool isSaveFileFor(const std::filesystem::path& target, std::string_view kind,
                   const std::filesystem::path& candidate)
{
    const std::string prefix
        = target.filename().string() + std::string(kTemporaryTag) + std::string(kind) + "-";
    const std::string name = candidate.filename().string();
    if (name.size() != prefix.size() + kTemporaryLetterCount
        || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return name.find_first_not_of(kTemporaryLetters, prefix.size()) == std::string::npos;
}

std::filesystem::path partialCopyOf(const std::filesystem::path& kept)
{
    return kept.parent_path() / (kept.filename().string() + ".part");
}

std::uint64_t hashOf(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string formatRecord(const SaveRecord& record)
{
    std::string text;
    text.append(kRecordHeading).append("\n");
    text.append("machine ").append(record.machine).append("\n");
    text.append("file ").append(record.file.generic_string()).append("\n");
    text.append("backup ").append(record.backup.generic_string()).append("\n");
    text.append("new ").append(record.fresh.generic_string()).append("\n");
    text.append("old ").append(record.kept.generic_string()).append("\n");
    text.append("bytes ")
        .append(std::to_string(record.length))
        .append(" ")
        .append(std::to_string(record.hash))
        .append("\n");
    text.append("replace ").append(record.mayLeaveNameMissing ? "moves" : "links").append("\n");
    text.append("end\n");
    return text;
}

std::optional<SaveRecord> parseRecord(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt; // cut short while written
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const auto space = line.find(' ');
        lines.emplace_back(std::string(line.substr(0, space)),
                           space == std::string_view::npos ? ""
                                                           : std::string(line.substr(space + 1)));
    }
    const std::vector<std::string> keys
        = {"Rosterly", "machine", "file", "backup", "new", "old", "bytes", "replace", "end"};
    if (lines.size() != keys.size())
        return std::nullopt;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (lines[i].first != keys[i])
            return std::nullopt;
    if (lines[0].first + " " + lines[0].second != kRecordHeading)
        return std::nullopt;
    SaveRecord record;
    record.machine = lines[1].second;
    const auto inside = [](const std::string& given, std::filesystem::path& path) {
        path = std::filesystem::path(given).lexically_normal();
        return !given.empty() && path.is_relative() && !path.has_root_name()
            && *path.begin() != "..";
    };
    if (!inside(lines[2].second, record.file) || !inside(lines[3].second, record.backup)
        || !inside(lines[4].second, record.fresh) || !inside(lines[5].second, record.kept))
        return std::nullopt;
    const auto& bytes = lines[6].second;
    const auto space = bytes.find(' ');
    try {
        record.length = std::stoull(bytes.substr(0, space));
        record.hash = std::stoull(bytes.substr(space + 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (lines[7].second != "moves" && lines[7].second != "links")
        return std::nullopt;
    record.mayLeaveNameMissing = lines[7].second == "moves";
    return record;
}

FailedAfterFinishing::FailedAfterFinishing(const std::string& failure, SaveReport report)
    : std::runtime_error(
        failure
        + (report.restoredFrom.empty()
               ? std::string()
               : "; first, the file that a save cut short had left missing was put back from "
                   + report.restoredFrom.filename().string())
        + (report.finished.empty() ? std::string()
                                   : std::string(report.restoredFrom.empty() ? "; first" : "; and")
                   + ", a save cut short was finished: its names had taken effect, and the "
                     "backup now holds the names from before them")),
      m_report(std::move(report))
{}

NotMadePermanent::NotMadePermanent(int errorNumber, SaveReport report)
    : IoError(errorNumber, "the system did not confirm that they reached the disk: "),
      m_report(std::move(report))
{}

namespace {

constexpr int kMostNameAttempts = 100;
// A save takes well under a second; a lock held longer than this belongs to
// a process that hangs, and the player is told rather than kept waiting.
constexpr std::chrono::milliseconds kLockWait{3000};
// A record the lock does not vouch for (of another machine, or with no lock
// at all) is judged only when it was last changed this long before this
// save's own record was written, both times taken by the same file system,
// so that no machine's clock is trusted. A save holds its files well under
// a second; an hour leaves room for one stalled by a slow network share,
// and a crash's files merely stay an hour longer.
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
    VolumeNaming naming = VolumeNaming::kDriveLetter; // how all of them name their volume
};

Placed place(SaveSystem& system, const std::filesystem::path& target,
             const std::filesystem::path& backup)
{
    const auto placeBy = [&](VolumeNaming naming) {
        return Placed{system.inspect(target, naming),
                      system.inspect(backup, naming),
                      system.finalFolder(orHere(target.parent_path()), naming),
                      system.finalFolder(orHere(backup.parent_path()), naming) / backup.filename(),
                      system.finalFolder(".", naming),
                      naming};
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

bool isAnySaveFile(const std::filesystem::path& target, const std::filesystem::path& candidate)
{
    return isTemporaryFor(target, candidate) || isSaveFileFor(target, kNewKind, candidate)
        || isSaveFileFor(target, kOldKind, candidate)
        || isSaveFileFor(target, kRecordKind, candidate);
}

// Refuses, before anything is written, a target or backup that a save
// would harm or that would harm it. A link to nothing is refused only after
// the records are dealt with, which may put back the file it leads to.
void checkPlace(const Placed& placed, const std::filesystem::path& target,
                const std::filesystem::path& backup)
{
    using Kind = FileFacts::Kind;
    const auto& to = placed.facts.finalPath;
    if (!to.empty() && !isInside(placed.gameFolder, to))
        throw SaveRefused("it leads outside the game's folder");
    if (!to.empty()
        && (to == placed.backupName
            || (placed.backupFacts.kind == Kind::kFile && to == placed.backupFacts.finalPath)))
        throw SaveRefused("it leads to " + backup.filename().string()
                          + ", where a save keeps the names it replaces");
    if (isAnySaveFile(target, to) || isTemporaryFor(backup, to))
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
        if (system.acrossFileSystems(failure.errorNumber()))
            throw IoError(failure.errorNumber(),
                          backup.filename().string()
                              + " could not be replaced: the file the names were saved to is on "
                                "another file system, and a save keeps the names it replaces by "
                                "renaming them: ");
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

bool holdsTheSame(SaveSystem& system, const std::filesystem::path& file, const std::string& bytes)
{
    return system.exists(file) && system.read(file) == bytes;
}

// Oldest first by the file system's own times (those without first), then
// by name.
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

// A plain file standing under its own name in the folder: no link, no
// folder, nothing a name alone would let a save harm.
bool isPlainFile(SaveSystem& system, const std::filesystem::path& name,
                 const std::filesystem::path& finalFolder, VolumeNaming naming)
{
    try {
        const FileFacts facts = system.inspect(name, naming);
        return facts.kind == FileFacts::Kind::kFile
            && facts.finalPath == finalFolder / name.filename();
    } catch (const IoError&) {
        return false;
    }
}

// What the next start or save finishes of a save cut short: the save's
// record, read back, and where it stands.
struct FoundRecord {
    std::filesystem::path name;
    SaveRecord record;
};

// Which records may be judged: those the lock vouches for, or those far
// older than this save's own record.
struct RecordJudge {
    bool held = false;
    std::string machine;
    std::optional<std::chrono::nanoseconds> now; // this save's record's time
};

bool mayJudge(SaveSystem& system, const RecordJudge& judge, const FoundRecord& found)
{
    if (judge.held && found.record.machine == judge.machine)
        return true;
    const auto changed = system.changedAt(found.name);
    return judge.now && changed && *changed + kStaleAfter < *judge.now;
}

// The records of saves beside the target, oldest first. A file with a
// record's name that is not a record is not this program's, and stays; a
// record cut short while it was written (its first line or a part of it,
// and no end) named files not yet made, and goes.
std::vector<FoundRecord> findRecords(SaveSystem& system, const std::filesystem::path& here,
                                     const Placed& placed, const std::filesystem::path& target,
                                     const std::filesystem::path& own)
{
    std::vector<std::filesystem::path> names;
    for (auto& name : system.list(here))
        if (isSaveFileFor(target, kRecordKind, name) && name.filename() != own.filename()
            && isPlainFile(system, name, placed.folder, placed.naming))
            names.push_back(std::move(name));
    oldestFirst(system, names);
    std::vector<FoundRecord> found;
    for (auto& name : names) {
        const std::string text = system.read(name);
        if (auto record = parseRecord(text)) {
            found.push_back({std::move(name), std::move(*record)});
        } else if (const std::string heading = std::string(kRecordHeading) + "\n";
                   (heading.starts_with(text) || text.starts_with(heading))
                   && text.find("\nend\n") == std::string::npos) {
            system.remove(name);
        }
    }
    return found;
}

// Finishes one save cut short from its record, in the order of its steps:
// before the new file took the file's place, the save did not take effect
// and its files go, unless ReplaceFileW had moved the file away, which then
// goes back; after, the kept file becomes the backup while the file holds
// the save's bytes.
void finishRecord(SaveSystem& system, const std::filesystem::path& gameFolder,
                  const FoundRecord& found, bool mayRestore, SaveReport& report)
{
    const SaveRecord& record = found.record;
    const auto file = gameFolder / record.file;
    const auto fresh = gameFolder / record.fresh;
    const auto kept = gameFolder / record.kept;
    const auto backup = gameFolder / record.backup;
    // The record names only files of its save's own kind beside the file.
    if (!isSaveFileFor(file, kNewKind, fresh) || !isSaveFileFor(file, kOldKind, kept)
        || fresh.parent_path() != file.parent_path() || kept.parent_path() != file.parent_path())
        return;
    const bool freshThere = system.exists(fresh);
    const bool keptThere = system.exists(kept);
    const bool restore
        = keptThere && freshThere && record.mayLeaveNameMissing && !system.exists(file);
    if (restore && !mayRestore)
        return; // for a save that has not yet chosen where it writes
    system.remove(partialCopyOf(kept));
    if (keptThere && freshThere) {
        if (restore) {
            system.rename(kept, file);
            report.restoredFrom = record.kept; // as the player knows it, from the game's folder
        } else {
            system.remove(kept);
        }
        system.remove(fresh);
    } else if (keptThere) {
        const bool tookEffect = system.exists(file) && [&] {
            const std::string now = system.read(file);
            return now.size() == record.length && hashOf(now) == record.hash;
        }();
        if (tookEffect) {
            renameToBackup(system, kept, backup);
            report.finished = record.kept;
        } else {
            system.remove(kept);
        }
    } else if (freshThere) {
        system.remove(fresh);
    }
    system.syncFolder(orHere(file.parent_path()));
    system.remove(found.name);
}

void finishRecords(SaveSystem& system, const std::filesystem::path& here, const Placed& placed,
                   const std::filesystem::path& target, const std::filesystem::path& own,
                   const RecordJudge& judge, SaveReport& report)
{
    for (const auto& found : findRecords(system, here, placed, target, own))
        if (mayJudge(system, judge, found)) {
            try {
                finishRecord(system, placed.gameFolder, found, own.empty(), report);
            } catch (const IoError& failure) {
                throw std::runtime_error("the save cut short that " + found.name.filename().string()
                                         + " records could not be finished: " + failure.what());
            }
        }
}

// The folders where earlier versions made their files: the target's, and
// that of the file it leads to.
std::vector<std::pair<std::filesystem::path, std::filesystem::path>>
leftoverFolders(SaveSystem& system, const Placed& placed, const std::filesystem::path& here)
{
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> folders{
        {here, placed.folder}};
    const auto there = placed.facts.finalPath.parent_path();
    if (!placed.facts.finalPath.empty() && there != placed.folder
        && isInside(placed.gameFolder, there)) {
        try {
            folders.emplace_back(there, system.finalFolder(there, placed.naming));
        } catch (const IoError&) { // NOLINT(bugprone-empty-catch): then none is judged there
        }
    }
    return folders;
}

// Earlier versions' leftovers, which no record names. Only what no one can
// lose by is judged: a kept copy byte for byte the file or the backup goes,
// and where ReplaceFileW cut short between its moves left the file missing
// beside both its files, the newest kept one goes back. Anything else
// stays: by its name alone it may be the player's.
void sweepEarlierLeftovers(SaveSystem& system, const Placed& placed,
                           const std::filesystem::path& here, const std::filesystem::path& target,
                           const std::filesystem::path& backup, bool mayRestore, SaveReport& report)
{
    const auto missing = missingFile(placed);
    for (const auto& [folder, finalFolder] : leftoverFolders(system, placed, here)) {
        std::vector<std::filesystem::path> fresh;
        std::vector<std::filesystem::path> kept;
        for (auto& name : system.list(folder)) {
            if (isTemporaryFor(target, name)
                && isPlainFile(system, name, finalFolder, placed.naming))
                fresh.push_back(std::move(name));
            else if (isTemporaryFor(backup, name)
                     && isPlainFile(system, name, finalFolder, placed.naming))
                kept.push_back(std::move(name));
        }
        oldestFirst(system, kept);
        if (mayRestore && system.replaceMayLeaveNameMissing() && !missing.empty()
            && finalFolder == missing.parent_path() && !fresh.empty() && !kept.empty()) {
            system.rename(kept.back(), missing);
            report.restoredFrom = kept.back();
            kept.pop_back();
        }
        const auto file = missing.empty() ? placed.facts.finalPath : missing;
        for (const auto& name : kept) {
            const std::string bytes = system.read(name);
            if (holdsTheSame(system, file, bytes) || holdsTheSame(system, backup, bytes))
                system.remove(name);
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

// This save's record, written and flushed before its first step and removed
// when it ends, unless something it changed could not be put back.
class Record {
public:
    Record(SaveSystem& system, const std::filesystem::path& here,
           const std::filesystem::path& target, const SaveRecord& record, Syncs& syncs)
        : m_system(system)
    {
        std::unique_ptr<OpenFile> file;
        for (int attempt = 0; !file; ++attempt) {
            if (attempt == kMostNameAttempts)
                throw std::runtime_error("no free name for a temporary file was found beside it");
            m_name = here / saveFileName(target, kRecordKind).filename();
            file = m_system.createNew(m_name);
        }
        try {
            file->write(formatRecord(record));
            file->flush();
        } catch (...) {
            file.reset();
            m_system.remove(m_name);
            throw;
        }
        file.reset();
        m_made = true;
        syncs.sync(here);
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record()
    {
        if (m_made && !m_kept)
            m_system.remove(m_name);
    }
    const std::filesystem::path& name() const { return m_name; }
    // For the next start or save to finish what this one could not undo.
    void keep() { m_kept = true; }

private:
    SaveSystem& m_system;
    std::filesystem::path m_name;
    bool m_made = false;
    bool m_kept = false;
};

// Picks a name of the save's own kind beside the file that nothing holds.
std::filesystem::path freeName(SaveSystem& system, const std::filesystem::path& file,
                               std::string_view kind)
{
    for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
        auto name = saveFileName(file, kind);
        if (!system.exists(name) && !system.exists(partialCopyOf(name)))
            return name;
    }
    throw std::runtime_error("no free name for a temporary file was found beside it");
}

// The new file under its recorded name: created, written, flushed and
// closed. Removed when it goes unless it took the target's place, or is
// kept for the record.
class NewFile {
public:
    NewFile(SaveSystem& system, std::filesystem::path name)
        : m_system(system), m_name(std::move(name))
    {
        m_file = m_system.createNew(m_name);
        if (!m_file)
            throw std::runtime_error("no free name for a temporary file was found beside it");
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
    // From here on the name is the target's (or the record's), no longer
    // this file's to remove.
    void placed() { m_placed = true; }

private:
    SaveSystem& m_system;
    std::filesystem::path m_name;
    std::unique_ptr<OpenFile> m_file;
    bool m_placed = false;
};

std::string whatOf(const std::exception& failure)
{
    return failure.what();
}

// The replaced file's bytes under the kept name until they are the backup.
// A failure before then puts them back as they were; where putting them
// back fails too, the first failure is reported with what each file holds,
// and the record stays for the next start or save.
void replaceKeepingBackup(SaveSystem& system, NewFile& fresh, Record& record,
                          const std::filesystem::path& file, const std::filesystem::path& kept,
                          const std::filesystem::path& backup, Syncs& syncs)
{
    try {
        system.replace(file, fresh.name(), kept);
    } catch (const std::exception& first) {
        // A replace cut short half-way has moved the file and not the
        // replacement: the file goes back.
        try {
            if (!system.exists(file) && system.exists(kept))
                system.rename(kept, file);
            else
                system.remove(kept); // another name of the file, at most
        } catch (const std::exception& second) {
            fresh.placed();
            record.keep();
            throw std::runtime_error(whatOf(first) + "; putting " + file.filename().string()
                                     + " back failed too (" + whatOf(second)
                                     + "): its names are in " + kept.filename().string()
                                     + ", and the next start puts them back");
        }
        throw;
    }
    fresh.placed();
    syncs.sync(file.parent_path());
    try {
        renameToBackup(system, kept, backup);
    } catch (const std::exception& first) {
        try {
            system.rename(kept, file); // the old bytes back in their place
        } catch (const std::exception& second) {
            record.keep();
            throw std::runtime_error(
                whatOf(first) + "; " + file.filename().string()
                + " holds the new names, and putting back the names it held failed too ("
                + whatOf(second) + "): they are in " + kept.filename().string()
                + ", which the next save makes the backup");
        }
        throw;
    }
    // POSIX renames nothing between two names of one file (names.bak a hard
    // link of names.dat): the kept name is then still there.
    if (system.exists(kept))
        system.remove(kept);
    syncs.sync(backup.parent_path());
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
        SaveReport report;
        finishRecords(system, here, placed, target, {}, {true, system.machineName(), {}}, report);
        if (report.restoredFrom.empty()) {
            sweepEarlierLeftovers(system, placed, here, target, backup, true, report);
            if (!report.restoredFrom.empty())
                Syncs(system).sync(report.restoredFrom.parent_path());
        }
        return report.restoredFrom;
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
    const std::string machine = system.machineName();

    SaveReport report;
    try {
        if (held) {
            finishRecords(system, here, placed, target, {}, {true, machine, {}}, report);
            sweepEarlierLeftovers(system, placed, here, target, backup, true, report);
            if (report.finishedAny()) {
                placed = place(system, target, backup);
                checkPlace(placed, target, backup);
            }
        }
        if (placed.facts.kind == FileFacts::Kind::kLinkToNothing)
            throw SaveRefused("it is a link to a file that does not exist");
        const bool replacing = placed.facts.kind == FileFacts::Kind::kFile;
        const std::filesystem::path file = replacing ? placed.facts.finalPath : target;
        const auto freshName = freeName(system, file, kNewKind);
        const auto keptName = freeName(system, file, kOldKind);
        const auto absolute = [&](const std::filesystem::path& path) {
            return path.is_absolute() ? path : placed.folder / path.filename();
        };
        SaveRecord planned{machine,
                           absolute(file).lexically_relative(placed.gameFolder),
                           placed.backupName.lexically_relative(placed.gameFolder),
                           absolute(freshName).lexically_relative(placed.gameFolder),
                           absolute(keptName).lexically_relative(placed.gameFolder),
                           bytes.size(),
                           hashOf(bytes),
                           system.replaceMayLeaveNameMissing()};
        Syncs syncs(system);
        Record record(system, here, target, planned, syncs);
        // Another save may be at work here (another machine's, or any without
        // the lock): only records far older than this save's own are judged,
        // and nothing is put back.
        if (const auto now = system.changedAt(record.name()))
            finishRecords(system, here, placed, target, record.name(), {held, machine, now},
                          report);

        NewFile fresh(system, freshName);
        fresh.file().write(bytes);
        if (replacing)
            fresh.file().takeAccessOf(file);
        fresh.file().flush();
        fresh.close();
        if (replacing) {
            replaceKeepingBackup(system, fresh, record, file, keptName, backup, syncs);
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
