#include "names_writer.h"

#include "io_error.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace rosterly {

namespace {

constexpr std::size_t kCopyBlock = 65536;

int lastError()
{
    return static_cast<int>(::GetLastError());
}

// Closes the handle when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    HANDLE get() const { return m_handle; }
    void reset(HANDLE handle)
    {
        close();
        m_handle = handle;
    }
    bool close()
    {
        HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle);
    }

private:
    HANDLE m_handle;
};

// A new file beside the target, opened without delete sharing so that no
// other save can take it for a leftover while it is written. Removed unless
// committed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target)
    {
        for (int attempt = 0;; ++attempt) {
            m_name = temporaryName(target);
            HANDLE handle = ::CreateFileW(m_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                m_file.reset(handle);
                return;
            }
            const int error = lastError();
            if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100)
                throw IoError(error);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        m_file.close();
        if (!m_committed)
            ::DeleteFileW(m_name.c_str());
    }

    void write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(m_file.get(), bytes.data(), wanted, &written, nullptr))
                throw IoError(lastError());
            bytes.remove_prefix(written);
        }
    }

    // Flushes the bytes to disk and moves the file to its place.
    void commit(const std::filesystem::path& place)
    {
        if (!::FlushFileBuffers(m_file.get()))
            throw IoError(lastError());
        if (!m_file.close())
            throw IoError(lastError());
        if (!::MoveFileExW(m_name.c_str(), place.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw IoError(lastError());
        m_committed = true;
    }

private:
    std::filesystem::path m_name;
    Handle m_file;
    bool m_committed = false;
};

void makeParentDirectory(const std::filesystem::path& target)
{
    const auto parent = target.parent_path();
    // A file in the directory's place is found when the temporary file
    // cannot be made in it (error 3).
    if (!parent.empty() && !::CreateDirectoryW(parent.c_str(), nullptr)
        && ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw IoError(lastError());
}

// Removes the target's temporary files that no running save holds open:
// those a save cut short by a crash or power cut left behind.
void removeLeftovers(const std::filesystem::path& target)
{
    const std::filesystem::path parent = target.parent_path();
    const std::wstring pattern
        = (parent / (target.filename().wstring() + L".rosterly-*")).wstring();
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::filesystem::path candidate = parent / found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            && isTemporaryFor(target, candidate))
            ::DeleteFileW(candidate.c_str()); // fails while a save holds it
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

void keepBackup(const std::filesystem::path& file, const std::filesystem::path& backup)
{
    Handle old(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (old.get() == INVALID_HANDLE_VALUE)
        throw IoError(lastError());
    TemporaryFile copy(backup);
    std::string block(kCopyBlock, '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(old.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr))
            throw IoError(lastError());
        if (got == 0)
            break;
        copy.write(std::string_view(block).substr(0, got));
    }
    copy.commit(backup);
}

} // namespace

void replaceFile(const std::filesystem::path& target, std::string_view bytes,
                 const std::filesystem::path& backup)
{
    makeParentDirectory(target);
    removeLeftovers(target);
    removeLeftovers(backup);
    TemporaryFile fresh(target);
    fresh.write(bytes);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // Windows refuses to replace a read-only file; say so before touching
    // the backup, on every system that runs this.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        throw IoError(ERROR_ACCESS_DENIED);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        keepBackup(target, backup);
    fresh.commit(target);
}

} // namespace rosterly
