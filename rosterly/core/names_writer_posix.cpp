#include "names_writer.h"

#include "io_error.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

void syncFolderOf(const std::filesystem::path& file)
{
    const auto folder = file.parent_path();
    const int fd
        = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename itself is done; only its durability is uncertain
    ::fsync(fd);
    ::close(fd);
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

class PosixFiles : public SaveSystem {
public:
    std::filesystem::path finalFolder(const std::filesystem::path& folder) override
    {
        return realPath(folder);
    }

    void makeFolder(const std::filesystem::path& folder) override
    {
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            throw IoError(errno);
    }

    FileFacts inspect(const std::filesystem::path& file) override
    {
        FileFacts facts;
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) {
            if (errno != ENOENT)
                throw IoError(errno);
            const auto folder = file.parent_path();
            facts.finalPath = realPath(folder.empty() ? "." : folder) / file.filename();
            return facts;
        }
        if (S_ISLNK(info.st_mode) && ::stat(file.c_str(), &info) != 0) {
            if (errno != ENOENT)
                throw IoError(errno);
            facts.kind = FileFacts::Kind::kLinkToNothing;
            return facts;
        }
        facts.finalPath = realPath(file);
        facts.kind = S_ISREG(info.st_mode) ? FileFacts::Kind::kFile
            : S_ISDIR(info.st_mode)        ? FileFacts::Kind::kDirectory
                                           : FileFacts::Kind::kOther;
        facts.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        return facts;
    }

    bool createNew(const std::filesystem::path& file) override
    {
        const int fd
            = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                return false;
            throw IoError(errno);
        }
        // Another save that took it for a leftover in the moment between
        // has it now, and removes it: this save takes another name.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        return true;
    }

    void write(std::string_view bytes) override { writeAll(m_fd, bytes); }

    void flush() override
    {
        if (::fsync(m_fd) != 0)
            throw IoError(errno);
    }

    void takeAccessOf(const std::filesystem::path& file) override
    {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0)
            throw IoError(errno);
        // Only a privileged process may give the file away; others keep it.
        if (::fchown(m_fd, info.st_uid, info.st_gid) != 0 && errno != EPERM)
            throw IoError(errno);
        if (::fchmod(m_fd, info.st_mode & 07777) != 0)
            throw IoError(errno);
    }

    void closeNew() noexcept override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void replace(const std::filesystem::path& file, const std::filesystem::path& replacement,
                 const std::filesystem::path& kept) override
    {
        // A second name for the old file; where the file system or its
        // protection allows no link, a copy of it.
        if (::link(file.c_str(), kept.c_str()) != 0) {
            if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != EOPNOTSUPP)
                throw IoError(errno);
            copy(file, kept);
        }
        rename(replacement, file);
    }

    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw IoError(errno);
        syncFolderOf(to);
    }

    bool exists(const std::filesystem::path& file) noexcept override
    {
        struct stat info {};
        return ::lstat(file.c_str(), &info) == 0;
    }

    void remove(const std::filesystem::path& file) noexcept override { ::unlink(file.c_str()); }

    void removeUnheld(const std::filesystem::path& folder,
                      const std::function<bool(const std::filesystem::path&)>& isLeftover) override
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (!isLeftover(entry.path()))
                continue;
            const int fd
                = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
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

private:
    static void copy(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        struct Descriptor {
            int fd;
            ~Descriptor()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        };
        const Descriptor source{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
        struct stat info {};
        if (source.fd < 0 || ::fstat(source.fd, &info) != 0)
            throw IoError(errno);
        const Descriptor copy{
            ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777)};
        if (copy.fd < 0)
            throw IoError(errno);
        std::array<char, kCopyBlock> block{};
        try {
            for (;;) {
                const ssize_t got = ::read(source.fd, block.data(), block.size());
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    throw IoError(errno);
                if (got == 0)
                    break;
                writeAll(copy.fd, {block.data(), static_cast<std::size_t>(got)});
            }
            if (::fsync(copy.fd) != 0)
                throw IoError(errno);
        } catch (...) {
            ::unlink(to.c_str());
            throw;
        }
    }

    int m_fd = -1;
};

} // namespace

SaveSystem& systemFiles()
{
    static PosixFiles files;
    return files;
}

} // namespace rosterly
