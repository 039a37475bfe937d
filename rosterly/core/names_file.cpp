#include "names_file.h"

#include "io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rosterly {

namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1a';
} // namespace

std::filesystem::path chooseNamesFile()
{
    std::error_code ignored;
    const auto status = std::filesystem::status(kSavedNamesFile, ignored);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return kSavedNamesFile;
    return kOriginalNamesFile;
}

NamesReader::~NamesReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void NamesReader::open()
{
    open(chooseNamesFile());
}

void NamesReader::open(const std::filesystem::path& file)
{
    if (m_fd >= 0)
        close();
    // Non-blocking, so that a named pipe in the file's place cannot hold the
    // window up waiting for a writer; only regular files are read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw IoError(errno);
    struct stat info {};
    int error = 0;
    int flags = 0;
    if (::fstat(fd, &info) != 0 || (flags = ::fcntl(fd, F_GETFL)) < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EACCES;
    if (error != 0) {
        ::close(fd);
        throw IoError(error);
    }
    m_fd = fd;
    m_ended = false;
    m_skipLf = false;
    m_begin = m_end = 0;
}

bool NamesReader::fill()
{
    for (;;) {
        const ssize_t got = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (got > 0) {
            m_begin = 0;
            m_end = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0)
            return false;
        if (errno != EINTR)
            throw IoError(errno);
    }
}

std::string NamesReader::nextLine()
{
    std::string line;
    if (m_fd < 0)
        throw IoError(EBADF);
    while (!m_ended) {
        if (m_begin == m_end && !fill()) {
            m_ended = true;
            break;
        }
        if (m_skipLf) {
            m_skipLf = false;
            if (m_buffer[m_begin] == kLf) {
                ++m_begin;
                continue;
            }
        }
        const char* const first = m_buffer.data() + m_begin;
        const char* const last = m_buffer.data() + m_end;
        const char* stop = first;
        while (stop != last && *stop != kCr && *stop != kCtrlZ)
            ++stop;
        line.append(first, stop);
        m_begin += static_cast<std::size_t>(stop - first);
        if (stop == last)
            continue;
        if (*stop == kCtrlZ) {
            m_ended = true;
        } else {
            ++m_begin;
            m_skipLf = true;
        }
        break;
    }
    return line;
}

void NamesReader::close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throw IoError(errno);
}

std::string_view slotName(std::string_view line)
{
    return line.empty() ? line : line.substr(1);
}

char slotMarker(std::string_view line)
{
    return line.empty() ? '*' : line.front();
}

NamesFile readNamesFile(const std::filesystem::path& file)
{
    NamesReader reader;
    reader.open(file);
    NamesFile names;
    names.heading = reader.nextLine();
    for (auto& line : names.lines)
        line = reader.nextLine();
    reader.close();
    return names;
}

} // namespace rosterly
