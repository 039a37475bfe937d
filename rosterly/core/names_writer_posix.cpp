#include "names_writer.h"

#include "io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <system_error>

namespace rosterly {

namespace {

constexpr int kMostLinks = 40;
constexpr std::size_t kCopyBlock = 65536;

// A new file beside the target, created exclusively with mode 0666 less the
// umask, and locked while it lives so that no other save takes it for a
// leftover. Closed and removed unless committed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target)
    {
        for (int attempt = 0; m_fd < 0; ++attempt) {
            m_name = temporaryName(target);
            m_fd = ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          0666);
            if (m_fd < 0 && (errno != EEXIST || attempt == 100))
                throw IoError(errno);
        }
        ::flock(m_fd, LOCK_EX | LOCK_NB);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!m_committed)
            ::unlink(m_name.c_str());
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw IoError(errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void setMode(mode_t mode)
    {
        if (::fchmod(m_fd, mode) != 0)
            throw IoError(errno);
    }

    // Flushes the bytes to disk and renames the file to its place.
    void commit(const std::filesystem::path& place)
    {
        if (::fsync(m_fd) != 0)
            throw IoError(errno);
        if (::rename(m_name.c_str(), place.c_str()) != 0)
            throw IoError(errno);
        m_committed = true;
        const int fd = m_fd;
        m_fd = -1;
        ::close(fd); // the data is on disk already
    }

private:
    std::filesystem::path m_name;
    int m_fd = -1;
    bool m_committed = false;
};

void makeParentDirectory(const std::filesystem::path& target)
{
    const auto parent = target.parent_path();
    if (!parent.empty() && ::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST)
        throw IoError(errno);
}

// Follows symbolic links to the file they end at, which may not exist yet.
std::filesystem::path resolveLinks(std::filesystem::path file)
{
    for (int i = 0; i < kMostLinks; ++i) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, error)))
            return file;
        const auto link = std::filesystem::read_symlink(file, error);
        if (error)
            throw IoError(error.value());
        file = link.is_absolute() ? link : file.parent_path() / link;
    }
    throw IoError(ELOOP);
}

// Removes the target's temporary files that no running save holds: those
// a save cut short by a crash or power cut left behind.
void removeLeftovers(const std::filesystem::path& target)
{
    const auto parent = target.parent_path();
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(parent.empty() ? "." : parent, error)) {
        if (!isTemporaryFor(target, entry.path()))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0
            && ::lstat(entry.path().c_str(), &named) == 0 && held.st_ino == named.st_ino
            && held.st_dev == named.st_dev && S_ISREG(named.st_mode))
            ::unlink(entry.path().c_str());
        ::close(fd);
    }
}

// Copies the file's bytes and mode to the backup, which is replaced whole.
void keepBackup(const std::filesystem::path& file, const struct stat& info,
                const std::filesystem::path& backup)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw IoError(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    TemporaryFile copy(backup);
    std::string block(kCopyBlock, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw IoError(errno);
        if (got == 0)
            break;
        copy.write(std::string_view(block).substr(0, static_cast<std::size_t>(got)));
    }
    copy.setMode(info.st_mode & 07777);
    copy.commit(backup);
}

void syncDirectory(const std::filesystem::path& file)
{
    const auto parent = file.parent_path();
    const int fd
        = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename itself is done; only its durability is uncertain
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void replaceFile(const std::filesystem::path& target, std::string_view bytes,
                 const std::filesystem::path& backup)
{
    makeParentDirectory(target);
    const std::filesystem::path file = resolveLinks(target);
    removeLeftovers(file);
    removeLeftovers(backup);
    struct stat info {};
    std::optional<struct stat> old;
    if (::stat(file.c_str(), &info) == 0)
        old = info;
    else if (errno != ENOENT)
        throw IoError(errno);

    TemporaryFile fresh(file);
    fresh.write(bytes);
    if (old)
        fresh.setMode(old->st_mode & 07777); // a replaced file keeps its mode
    if (old && S_ISREG(old->st_mode)) {
        keepBackup(file, *old, backup);
        syncDirectory(backup);
    }
    fresh.commit(file);
    syncDirectory(file);
}

} // namespace rosterly
