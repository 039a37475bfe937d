#include "names_writer.h"

#include "io_error.h"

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

// The new file under a temporary name, created, written and flushed. On
// failure nothing of it is left.
class NewFile {
public:
    NewFile(SaveSystem& system, const std::filesystem::path& target,
            const std::filesystem::path& folder)
        : m_system(system)
    {
        for (int attempt = 0;; ++attempt) {
            m_name = folder / temporaryName(target).filename();
            if (m_system.createNew(m_name))
                break;
            if (attempt == kMostNameAttempts)
                throw IoError(kAccessDenied);
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile()
    {
        m_system.closeNew();
        if (!m_placed)
            m_system.remove(m_name);
    }

    const std::filesystem::path& name() const { return m_name; }
    // From here on the name is the target's, no longer this file's to remove.
    void placed() { m_placed = true; }

private:
    SaveSystem& m_system;
    std::filesystem::path m_name;
    bool m_placed = false;
};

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
        system.rename(kept, backup);
    } catch (...) {
        system.rename(kept, file); // the old bytes back in their place
        throw;
    }
}

} // namespace

void replaceFile(const std::filesystem::path& target, std::string_view bytes,
                 const std::filesystem::path& backup, SaveSystem& system)
{
    const std::filesystem::path gameFolder = system.finalFolder(".");
    const auto folder = target.parent_path();
    if (!folder.empty())
        system.makeFolder(folder);
    const FileFacts facts = system.inspect(target);
    checkTarget(facts, gameFolder);
    const bool replacing = facts.kind == FileFacts::Kind::kFile;
    const std::filesystem::path file = replacing ? facts.finalPath : target;

    system.removeUnheld(folder.empty() ? "." : folder, [&](const std::filesystem::path& name) {
        return isTemporaryFor(target, name) || isTemporaryFor(backup, name);
    });
    NewFile fresh(system, target, file.parent_path());
    system.write(bytes);
    if (replacing)
        system.takeAccessOf(file);
    system.flush();
    // Released before it moves: Windows moves no file that is held open.
    system.closeNew();
    if (replacing) {
        replaceKeepingBackup(system, fresh, file, backup);
    } else {
        system.rename(fresh.name(), file);
        fresh.placed();
    }
}

} // namespace rosterly
