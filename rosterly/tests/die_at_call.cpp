// Preloaded into a test program (LD_PRELOAD): ends the process with
// _exit(86) just before the N-th call that changes files, as a crash would,
// so that a test can see what every such moment leaves. The system's cache
// outlives _exit: this shows what the program leaves, not what a power cut
// before the cache reached the disk would.
//
//   ROSTERLY_DIE_AT=N         die before the N-th open that creates, mkdir,
//                             write (to a file, not the terminal), fsync,
//                             link, rename or unlink
//   ROSTERLY_COUNT_CALLS=1    at a normal exit, print "calls: N" (how many
//                             such calls the process made) on stderr
//   ROSTERLY_FLOCK_ERRNO=E    every flock fails with errno E (ENOLCK: a
//                             file system without locks)
//   ROSTERLY_LINK_ERRNO=E     every link fails with errno E (ENOSYS: some
//                             FUSE file systems)
//   ROSTERLY_FOLDER_FSYNC_ERRNO=E  every fsync of a folder fails with errno
//                             E (EIO: a failing disk)
//   ROSTERLY_TRACE=1          print each counted call on stderr, with the
//                             file it acts on
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kDiedStatus = 86;

long envNumber(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::strtol(value, nullptr, 10) : 0;
}

template <class Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

long g_calls = 0;

void say(const char* line, int length)
{
    static const auto kRealWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (length > 0)
        kRealWrite(2, line, static_cast<size_t>(length));
}

// The file a descriptor is open on, for the trace.
const char* fileOf(int fd, char (&path)[512])
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    return path;
}

// Counts the call; at the N-th, says which on stderr and ends the process.
void countCall(const char* call, const char* file = "")
{
    static const long kDieAt = envNumber("ROSTERLY_DIE_AT");
    static const long kTrace = envNumber("ROSTERLY_TRACE");
    char line[640];
    if (++g_calls == kDieAt) {
        say(line, std::snprintf(line, sizeof line, "died before call %ld: %s\n", g_calls, call));
        ::_exit(kDiedStatus);
    }
    if (kTrace != 0)
        say(line, std::snprintf(line, sizeof line, "call %ld: %s %s\n", g_calls, call, file));
}

int openCounted(const char* name, int (*real)(const char*, int, ...), const char* file, int flags,
                va_list rest)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        mode = static_cast<mode_t>(va_arg(rest, unsigned));
        countCall(name, file);
    }
    return real(file, flags, mode);
}

__attribute__((destructor)) void sayHowMany()
{
    if (envNumber("ROSTERLY_COUNT_CALLS") == 0)
        return;
    char line[32];
    say(line, std::snprintf(line, sizeof line, "calls: %ld\n", g_calls));
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t count)
{
    static const auto kReal = next<ssize_t (*)(int, const void*, size_t)>("write");
    char path[512];
    if (fd > 2)
        countCall("write", fileOf(fd, path));
    return kReal(fd, bytes, count);
}

int fsync(int fd)
{
    static const auto kReal = next<int (*)(int)>("fsync");
    static const long kFolderError = envNumber("ROSTERLY_FOLDER_FSYNC_ERRNO");
    char path[512];
    countCall("fsync", fileOf(fd, path));
    struct stat info {};
    if (kFolderError > 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = static_cast<int>(kFolderError);
        return -1;
    }
    return kReal(fd);
}

int open(const char* file, int flags, ...)
{
    static const auto kReal = next<int (*)(const char*, int, ...)>("open");
    va_list rest;
    va_start(rest, flags);
    const int fd = openCounted("open", kReal, file, flags, rest);
    va_end(rest);
    return fd;
}

int open64(const char* file, int flags, ...)
{
    static const auto kReal = next<int (*)(const char*, int, ...)>("open64");
    va_list rest;
    va_start(rest, flags);
    const int fd = openCounted("open", kReal, file, flags, rest);
    va_end(rest);
    return fd;
}

int mkdir(const char* folder, mode_t mode)
{
    static const auto kReal = next<int (*)(const char*, mode_t)>("mkdir");
    countCall("mkdir", folder);
    return kReal(folder, mode);
}

int link(const char* from, const char* to)
{
    static const auto kReal = next<int (*)(const char*, const char*)>("link");
    static const long kError = envNumber("ROSTERLY_LINK_ERRNO");
    countCall("link", to);
    if (kError > 0) {
        errno = static_cast<int>(kError);
        return -1;
    }
    return kReal(from, to);
}

int rename(const char* from, const char* to)
{
    static const auto kReal = next<int (*)(const char*, const char*)>("rename");
    countCall("rename", to);
    return kReal(from, to);
}

int unlink(const char* file)
{
    static const auto kReal = next<int (*)(const char*)>("unlink");
    countCall("unlink", file);
    return kReal(file);
}

// fcntl.h's struct flock shares the name; the function is the one meant.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
int flock(int fd, int operation)
{
    static const auto kReal = next<int (*)(int, int)>("flock");
    static const long kError = envNumber("ROSTERLY_FLOCK_ERRNO");
    if (kError > 0) {
        errno = static_cast<int>(kError);
        return -1;
    }
    return kReal(fd, operation);
}

#pragma GCC diagnostic pop

} // extern "C"
