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

// Closes and removes the temporary file unless released.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target)
    {
        const std::string pattern = target.string() + ".XXXXXX";
        name_.assign(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
        fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
        if (fd_ < 0)
            throw IoError(errno);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_)
            ::unlink(name_.data());
    }

    int fd() const { return fd_; }
    const char* name() const { return name_.data(); }

    void close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw IoError(errno);
    }
    void keep() { kept_ = true; }

private:
    std::vector<char> name_;
    int fd_ = -1;
    bool kept_ = false;
};

void write_all(int fd, std::string_view bytes)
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
mode_t mode_for(const std::filesystem::path& target)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0)
        return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void make_parent_directory(const std::filesystem::path& target)
{
    const auto parent = target.parent_path();
    if (parent.empty())
        return;
    if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST)
        throw IoError(errno);
}

void sync_directory(const std::filesystem::path& target)
{
    const auto parent = target.parent_path();
    const int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;  // the rename itself is done; only its durability is uncertain
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool fits_on_a_line(std::string_view bytes)
{
    return bytes.find_first_of("\r\x1a") == std::string_view::npos;
}

std::string format_names_file(std::string_view heading,
                              const std::array<char, kSlotCount>& markers,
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

void replace_file(const std::filesystem::path& target, std::string_view bytes)
{
    make_parent_directory(target);
    const mode_t mode = mode_for(target);
    TemporaryFile temporary(target);
    write_all(temporary.fd(), bytes);
    if (::fchmod(temporary.fd(), mode) != 0 || ::fsync(temporary.fd()) != 0)
        throw IoError(errno);
    temporary.close();
    if (::rename(temporary.name(), target.c_str()) != 0)
        throw IoError(errno);
    temporary.keep();
    sync_directory(target);
}

} // namespace rosterly
