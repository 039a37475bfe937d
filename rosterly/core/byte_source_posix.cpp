/*
 * Reads a regular file through a POSIX descriptor. openFileSource opens the file, hands the
 * descriptor to a PosixSource and then checks what kind of file it is; the caller reads until 0
 * and closes. Failures leave as IoError with an errno value.
 */
#include "byte_source.h"

#include "io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rosterly {

namespace {

class PosixSource : public ByteSource {
public:
    explicit PosixSource(int fd) : m_fd(fd) {}
    PosixSource(const PosixSource&) = delete;
    PosixSource& operator=(const PosixSource&) = delete;
    ~PosixSource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    std::size_t read(char* buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            // A signal can interrupt a read before any byte arrives; that is no failure, so the
            // read is tried again.
            if (errno != EINTR)
                throw IoError(errno);
        }
    }

    void close() override
    {
        const int fd = m_fd;
        // Given up before ::close, so that after a failure the destructor does not close the same
        // number again, when another open may already have it.
        m_fd = -1;
        if (fd >= 0 && ::close(fd) != 0)
            throw IoError(errno);
    }

private:
    int m_fd;
};

} // namespace

std::unique_ptr<ByteSource> openFileSource(const std::filesystem::path& file)
{
    // Non-blocking, so that a named pipe in the file's place cannot hold the
    // window up waiting for a writer; only regular files are read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw IoError(errno);
    // Owned from here on, so the throws below close the descriptor.
    auto source = std::make_unique<PosixSource>(fd);
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EACCES;
    if (error != 0)
        throw IoError(error);
    return source;
}

} // namespace rosterly
