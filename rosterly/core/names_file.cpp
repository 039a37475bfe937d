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

std::filesystem::path choose_names_file()
{
    std::error_code ignored;
    const auto status = std::filesystem::status(kSavedNamesFile, ignored);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return kSavedNamesFile;
    return kOriginalNamesFile;
}

NamesReader::~NamesReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void NamesReader::open()
{
    open(choose_names_file());
}

void NamesReader::open(const std::filesystem::path& file)
{
    if (fd_ >= 0)
        close();
    // Non-blocking, so that a named pipe in the file's place cannot hold the
    // window up waiting for a writer; only regular files are read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw IoError(errno);
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EACCES;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        throw IoError(error);
    }
    fd_ = fd;
    ended_ = false;
    skip_lf_ = false;
    begin_ = end_ = 0;
}

bool NamesReader::fill()
{
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0)
            return false;
        if (errno != EINTR)
            throw IoError(errno);
    }
}

std::string NamesReader::next_line()
{
    std::string line;
    if (fd_ < 0)
        throw IoError(EBADF);
    while (!ended_) {
        if (begin_ == end_ && !fill()) {
            ended_ = true;
            break;
        }
        if (skip_lf_) {
            skip_lf_ = false;
            if (buffer_[begin_] == kLf) {
                ++begin_;
                continue;
            }
        }
        const char* const first = buffer_.data() + begin_;
        const char* const last = buffer_.data() + end_;
        const char* stop = first;
        while (stop != last && *stop != kCr && *stop != kCtrlZ)
            ++stop;
        line.append(first, stop);
        begin_ += static_cast<std::size_t>(stop - first);
        if (stop == last)
            continue;
        if (*stop == kCtrlZ) {
            ended_ = true;
        } else {
            ++begin_;
            skip_lf_ = true;
        }
        break;
    }
    return line;
}

void NamesReader::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw IoError(errno);
}

std::string_view slot_name(std::string_view line)
{
    return line.empty() ? line : line.substr(1);
}

char slot_marker(std::string_view line)
{
    return line.empty() ? '*' : line.front();
}

NamesFile read_names_file(const std::filesystem::path& file)
{
    NamesReader reader;
    reader.open(file);
    NamesFile names;
    names.heading = reader.next_line();
    for (auto& line : names.lines)
        line = reader.next_line();
    reader.close();
    return names;
}

} // namespace rosterly
