// Preloaded into a test program (LD_PRELOAD): ends the process with
// _exit(86) just before the N-th call that changes files, as a crash or a
// power cut would, so that a test can see what every such moment leaves.
//
//   ROSTERLY_DIE_AT=N         die before the N-th write (to a file, not the
//                             terminal), fsync, link, rename or unlink
//   ROSTERLY_COUNT_CALLS=1    at a normal exit, print "calls: N" (how many
//                             such calls the process made) on stderr
//   ROSTERLY_FLOCK_ERRNO=E    every flock fails with errno E (ENOLCK: a
//                             file system without locks)
//   ROSTERLY_LINK_ERRNO=E     every link fails with errno E (ENOSYS: some
//                             FUSE file systems)
#include <dlfcn.h>
#include <unistd.h>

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

// Counts the call; at the N-th, says which on stderr and ends the process.
void countCall(const char* call)
{
    static const long kDieAt = envNumber("ROSTERLY_DIE_AT");
    if (++g_calls != kDieAt)
        return;
    char line[64];
    say(line, std::snprintf(line, sizeof line, "died before call %ld: %s\n", g_calls, call));
    ::_exit(kDiedStatus);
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
    if (fd > 2)
        countCall("write");
    return kReal(fd, bytes, count);
}

int fsync(int fd)
{
    static const auto kReal = next<int (*)(int)>("fsync");
    countCall("fsync");
    return kReal(fd);
}

int link(const char* from, const char* to)
{
    static const auto kReal = next<int (*)(const char*, const char*)>("link");
    static const long kError = envNumber("ROSTERLY_LINK_ERRNO");
    countCall("link");
    if (kError > 0) {
        errno = static_cast<int>(kError);
        return -1;
    }
    return kReal(from, to);
}

int rename(const char* from, const char* to)
{
    static const auto kReal = next<int (*)(const char*, const char*)>("rename");
    countCall("rename");
    return kReal(from, to);
}

int unlink(const char* file)
{
    static const auto kReal = next<int (*)(const char*)>("unlink");
    countCall("unlink");
    return kReal(file);
}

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

} // extern "C"
