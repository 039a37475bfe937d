#include "names_writer.h"

#include "io_error.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace rosterly {

namespace {

constexpr std::size_t kCopyBlock = 65536;

std::filesystem::path realPath(const std::filesystem::path& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        throw IoError(errno);
    std::filesystem::path result = resolved;
    std::free(resolved); // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
    return result;
}

// Where a link to nothing leads, every link of a chain followed: the last
// one's folder with links followed and the name it gives; empty where that
// folder does not exist either, or the chain does not end.
std::filesystem::path whereItLeads(const std::filesystem::path& link)
{
    constexpr int kMostHops = 40; // as the system's own limit (ELOOP)
    std::filesystem::path path = link;
    for (int hop = 0; hop < kMostHops; ++hop) {
        std::array<char, PATH_MAX> to{};
        const ssize_t length = ::readlink(path.c_str(), to.data(), to.size() - 1);
        if (length <= 0)
            return {};
        const std::filesystem::path leads(std::string(to.data(), static_cast<std::size_t>(length)));
        path = leads.is_absolute() ? leads : path.parent_path() / leads;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            continue;
        try {
            const auto folder = path.parent_path();
            return realPath(folder.empty() ? "." : folder) / path.filename();
        } catch (const IoError&) {
            return {};
        }
    }
    return {};
}

// Writes every byte, however many calls the system takes for them.
void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Closes the descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

class PosixFile : public OpenFile {
public:
    explicit PosixFile(int fd) : m_fd(fd) {}

    void write(std::string_view bytes) override { writeAll(m_fd.get(), bytes); }

    void flush() override
    {
        if (::fsync(m_fd.get()) != 0)
            throw IoError(errno);
    }

    void takeAccessOf(const std::filesystem::path& file) override
    {
        struct stat info {};
        struct stat mine {};
        if (::stat(file.c_str(), &info) != 0 || ::fstat(m_fd.get(), &mine) != 0)
            throw IoError(errno);
        // Keeping the owner is a courtesy: only a privileged process may give
        // a file away, and in a user namespace not even that to an owner the
        // namespace does not map (EINVAL). The save goes on without it.
        if (info.st_uid != mine.st_uid || info.st_gid != mine.st_gid)
            (void)::fchown(m_fd.get(), info.st_uid, info.st_gid);
        if (::fchmod(m_fd.get(), info.st_mode & 07777) != 0)
            throw IoError(errno);
    }

private:
    Descriptor m_fd;
};

// A folder's flock, released when its descriptor closes.
class PosixFolderHold : public FolderHold {
public:
    explicit PosixFolderHold(int fd) : m_fd(fd) {}

private:
    Descriptor m_fd;
};

// A name in a folder as the calls relative to an open folder take it.
struct InFolder {
    int folder;
    std::string name;
};

class PosixFiles : public SaveSystem {
public:
    // The folder is held open until the next save starts, and every file a
    // save makes, renames or removes in it is named relative to that: a
    // folder swapped for a link after this check does not send the save
    // elsewhere.
    std::filesystem::path finalFolder(const std::filesystem::path& folder,
                                      VolumeNaming /*naming*/) override
    {
        auto resolved = realPath(folder);
        hold(resolved, folder);
        return resolved;
    }

    bool makeFolder(const std::filesystem::path& folder) override
    {
        m_held.clear(); // a save starts here, or at its lock
        if (::mkdir(folder.c_str(), 0777) == 0)
            return true;
        if (errno != EEXIST)
            throw IoError(errno);
        return false;
    }

    void syncFolder(const std::filesystem::path& folder) override
    {
        if (const auto held = m_held.find(folder); held != m_held.end()) {
            if (::fsync(held->second->get()) != 0)
                throw IoError(errno);
            return;
        }
        const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid() || ::fsync(fd.get()) != 0)
            throw IoError(errno);
    }

    FileFacts inspect(const std::filesystem::path& file, VolumeNaming /*naming*/) override
    {
        FileFacts facts;
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) {
            if (errno != ENOENT)
                throw IoError(errno);
            const auto folder = file.parent_path();
            const auto resolved = realPath(folder.empty() ? "." : folder);
            hold(resolved, folder.empty() ? "." : folder);
            facts.finalPath = resolved / file.filename();
            return facts;
        }
        if (S_ISLNK(info.st_mode) && ::stat(file.c_str(), &info) != 0) {
            if (errno != ENOENT)
                throw IoError(errno);
            facts.kind = FileFacts::Kind::kLinkToNothing;
            facts.finalPath = whereItLeads(file);
            return facts;
        }
        facts.finalPath = realPath(file);
        if (!S_ISDIR(info.st_mode))
            hold(facts.finalPath.parent_path(), {});
        facts.kind = S_ISREG(info.st_mode) ? FileFacts::Kind::kFile
            : S_ISDIR(info.st_mode)        ? FileFacts::Kind::kDirectory
                                           : FileFacts::Kind::kOther;
        facts.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        return facts;
    }

    FolderLock lockFolder(const std::filesystem::path& folder,
                          std::chrono::milliseconds wait) override
    {
        m_held.clear();
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw IoError(errno);
        auto hold = std::make_unique<PosixFolderHold>(fd);
        const auto giveUp = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                return {FolderLock::State::kHeld, std::move(hold)};
            // Only EWOULDBLOCK says another process holds it; any other
            // failure says the file system has no locks. On NFS (and CIFS and
            // sshfs) Linux takes a folder's flock on this machine alone, so
            // it keeps apart saves of one machine, not of two.
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return {FolderLock::State::kUnsupported, nullptr};
            if (std::chrono::steady_clock::now() >= giveUp)
                return {FolderLock::State::kBusy, nullptr};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::unique_ptr<OpenFile> createNew(const std::filesystem::path& file) override
    {
        const auto [folder, name] = inFolder(file);
        const int fd = ::openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                return nullptr;
            throw IoError(errno);
        }
        return std::make_unique<PosixFile>(fd);
    }

    std::string read(const std::filesystem::path& file) override
    {
        const auto [folder, name] = inFolder(file);
        const Descriptor source(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC));
        if (!source.valid())
            throw IoError(errno);
        std::string bytes;
        std::array<char, kCopyBlock> block{};
        for (;;) {
            const ssize_t got = ::read(source.get(), block.data(), block.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw IoError(errno);
            if (got == 0)
                return bytes;
            bytes.append(block.data(), static_cast<std::size_t>(got));
        }
    }

    void replace(const std::filesystem::path& file, const std::filesystem::path& replacement,
                 const std::filesystem::path& kept) override
    {
        // A second name for the old file; where the file system or its
        // protection allows no link, a copy of it.
        const auto [fileFolder, fileName] = inFolder(file);
        const auto [keptFolder, keptName] = inFolder(kept);
        if (::linkat(fileFolder, fileName.c_str(), keptFolder, keptName.c_str(), 0) != 0) {
            if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != EOPNOTSUPP
                && errno != ENOSYS)
                throw IoError(errno);
            copy(file, kept);
        }
        rename(replacement, file);
    }

    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        const auto [fromFolder, fromName] = inFolder(from);
        const auto [toFolder, toName] = inFolder(to);
        if (::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) != 0)
            throw IoError(errno);
    }

    // rename replaces a read-only file: the mark guards the file's bytes,
    // the folder's permissions its name.
    bool makeWritable(const std::filesystem::path& /*file*/) override { return false; }
    void markReadOnly(const std::filesystem::path& /*file*/) override {}

    std::optional<std::chrono::nanoseconds>
    changedAt(const std::filesystem::path& file) noexcept override
    {
        struct stat info {};
        const auto [folder, name] = inFolder(file);
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        return std::chrono::seconds(info.st_ctim.tv_sec)
            + std::chrono::nanoseconds(info.st_ctim.tv_nsec);
    }

    bool exists(const std::filesystem::path& file) noexcept override
    {
        struct stat info {};
        const auto [folder, name] = inFolder(file);
        return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }

    void remove(const std::filesystem::path& file) noexcept override
    {
        const auto [folder, name] = inFolder(file);
        ::unlinkat(folder, name.c_str(), 0);
    }

    std::string machineName() override
    {
        std::array<char, 256> name{};
        if (::gethostname(name.data(), name.size() - 1) != 0)
            return {};
        return name.data();
    }

    bool replaceMayLeaveNameMissing() override { return false; }

    bool acrossFileSystems(int errorNumber) noexcept override { return errorNumber == EXDEV; }

    std::vector<std::filesystem::path> list(const std::filesystem::path& folder) override
    {
        const auto held = m_held.find(folder);
        const int fd = held != m_held.end()
            ? ::fcntl(held->second->get(), F_DUPFD_CLOEXEC, 0)
            : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw IoError(errno);
        DIR* const entries = ::fdopendir(fd);
        if (!entries) {
            const int error = errno;
            ::close(fd);
            throw IoError(error);
        }
        ::rewinddir(entries); // a duplicate shares the held one's place
        std::vector<std::filesystem::path> files;
        errno = 0;
        while (const dirent* entry = ::readdir(entries)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                files.push_back(folder / name);
        }
        const int error = errno;
        ::closedir(entries);
        if (error != 0)
            throw IoError(error);
        return files;
    }

private:
    // Opens the checked folder, refusing one that is no longer what the
    // check found there: a link, or another folder than its resolved path's.
    void hold(const std::filesystem::path& resolved, const std::filesystem::path& asNamed)
    {
        auto fd = std::make_shared<Descriptor>(
            ::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd->valid())
            throw IoError(errno);
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd->get(), &opened) != 0
            || ::stat((asNamed.empty() ? resolved : asNamed).c_str(), &named) != 0)
            throw IoError(errno);
        if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino
            || realPath(resolved) != resolved)
            throw IoError(ELOOP);
        m_held[resolved] = fd;
        if (!asNamed.empty())
            m_held[asNamed] = fd;
    }

    // The file's folder as held open since the check, else as named.
    InFolder inFolder(const std::filesystem::path& file) const
    {
        const auto folder = file.parent_path();
        const auto held = m_held.find(folder.empty() ? "." : folder);
        if (held == m_held.end())
            return {AT_FDCWD, file.string()};
        return {held->second->get(), file.filename().string()};
    }

    std::map<std::filesystem::path, std::shared_ptr<Descriptor>> m_held;

    // The copy is made under a name of its own beside the name kept, which
    // the save's record implies, and renamed to the name kept only once
    // whole, so that a crash never leaves a part of it under a name that a
    // save would take for the file's bytes.
    void copy(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        const std::filesystem::path partial = partialCopyOf(to);
        std::unique_ptr<OpenFile> copy = createNew(partial);
        if (!copy)
            throw IoError(EEXIST);
        try {
            copy->write(read(from));
            copy->takeAccessOf(from);
            copy->flush();
            copy.reset();
            rename(partial, to);
        } catch (...) {
            copy.reset();
            remove(partial);
            throw;
        }
    }
};

} // namespace

SaveSystem& systemFiles()
{
    static PosixFiles files;
    return files;
}

} // namespace rosterly
