#include "names_writer.h"

#include "io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace rosterly {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// mkostemp's template for a temporary file beside the target, with its NUL.
std::vector<char> temporaryPattern(const std::filesystem::path& target)
{
    const std::string pattern = target.string() + ".XXXXXX";
    return {pattern.c_str(), pattern.c_str() + pattern.size() + 1};
}

// Closes and removes the temporary file unless released.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target)
        : m_name(temporaryPattern(target)), m_fd(::mkostemp(m_name.data(), O_CLOEXEC))
    {
        if (m_fd < 0)
            throw IoError(errno);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlink(m_name.data());
    }

    int fd() const { return m_fd; }
    const char* name() const { return m_name.data(); }

    void close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            throw IoError(errno);
    }
    void keep() { m_kept = true; }

private:
    std::vector<char> m_name;
    int m_fd = -1;
    bool m_kept = false;
};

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

// A new file gets the usual mode for new files; a replaced one keeps its own.
mode_t modeFor(const std::filesystem::path& target)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0)
        return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void makeParentDirectory(const std::filesystem::path& target)
{
    const auto parent = target.parent_path();
    if (parent.empty())
        return;
    if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST)
        throw IoError(errno);
}

void syncDirectory(const std::filesystem::path& target)
{
    const auto parent = target.parent_path();
    const int fd
        = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename itself is done; only its durability is uncertain
    ::fsync(fd);
    ::close(fd);
}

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
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        text.append(1, markers[i]).append(names[i]).append(kLineEnd);
    }
    return text;
}

void replaceFile(const std::filesystem::path& target, std::string_view bytes)
{
    makeParentDirectory(target);
    const mode_t mode = modeFor(target);
    TemporaryFile temporary(target);
    writeAll(temporary.fd(), bytes);
    if (::fchmod(temporary.fd(), mode) != 0 || ::fsync(temporary.fd()) != 0)
        throw IoError(errno);
    temporary.close();
    if (::rename(temporary.name(), target.c_str()) != 0)
        throw IoError(errno);
    temporary.keep();
    syncDirectory(target);
}

} // namespace rosterly
