/*
 * Reads a disk file through a Windows handle. openFileSource gives the handle to a Win32Source,
 * which closes it either in close, where a failure is reported, or in the destructor, where it is
 * not.
 */
#include "byte_source.h"

#include "io_error.h"

#include <windows.h>

#include <algorithm>

namespace rosterly {

namespace {

int lastError()
{
    return static_cast<int>(::GetLastError());
}

class Win32Source : public ByteSource {
public:
    explicit Win32Source(HANDLE file) : m_file(file) {}
    Win32Source(const Win32Source&) = delete;
    Win32Source& operator=(const Win32Source&) = delete;
    ~Win32Source() override
    {
        if (m_file != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_file);
    }

    std::size_t read(char* buffer, std::size_t size) override
    {
        DWORD got = 0;
        // ReadFile counts in 32 bits: a size of 4 GiB would be cut to 0 and the empty read taken
        // for the end. Asking for less is allowed, since read may return fewer bytes than size.
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!::ReadFile(m_file, buffer, wanted, &got, nullptr))
            throw IoError(lastError());
        return got;
    }

    void close() override
    {
        HANDLE file = m_file;
        // Cleared first, so the destructor does not close the handle a second time if CloseHandle
        // fails.
        m_file = INVALID_HANDLE_VALUE;
        if (file != INVALID_HANDLE_VALUE && !::CloseHandle(file))
            throw IoError(lastError());
    }

private:
    HANDLE m_file;
};

} // namespace

std::unique_ptr<ByteSource> openFileSource(const std::filesystem::path& file)
{
    // Others may read, write, and replace the file alongside, as a save
    // does; a program holding the file without sharing makes this fail with
    // the sharing violation (32).
    HANDLE handle = ::CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw IoError(lastError());
    // The source owns the handle before its type is checked, so the throw for a pipe or console
    // also closes it.
    auto source = std::make_unique<Win32Source>(handle);
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        throw IoError(ERROR_ACCESS_DENIED);
    return source;
}

} // namespace rosterly
