#include "names_writer.h"

#include "io_error.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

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

// A new file beside the target, open without delete sharing until it is in
// its place, so that no other save can take it for a leftover. Removed
// unless committed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target)
    {
        for (int attempt = 0;; ++attempt) {
            m_name = temporaryName(target);
            // DELETE access lets the file be renamed through this handle.
            HANDLE handle = ::CreateFileW(m_name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

    // Flushes the bytes to disk and moves the file to its place, through its
    // own handle: it stays held until it is there.
    void commit(const std::filesystem::path& place)
    {
        if (!::FlushFileBuffers(m_file.get()))
            throw IoError(lastError());
        const std::wstring name = std::filesystem::absolute(place).wstring();
        std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = TRUE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
        std::copy(name.begin(), name.end(), rename->FileName);
        rename->FileName[name.size()] = L'\0';
        if (!::SetFileInformationByHandle(m_file.get(), FileRenameInfo, rename,
                                          static_cast<DWORD>(buffer.size())))
            throw IoError(lastError());
        m_committed = true;
        m_file.close();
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

// "\\?\C:\..." as "C:\...", "\\?\UNC\server\..." as "\\server\...": the forms
// every call takes.
std::wstring withoutLongPathPrefix(const std::wstring& path)
{
    constexpr std::wstring_view kPrefix = L"\\\\?\\";
    constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";
    if (path.starts_with(kUncPrefix))
        return L"\\\\" + path.substr(kUncPrefix.size());
    if (path.starts_with(kPrefix))
        return path.substr(kPrefix.size());
    return path;
}

// The file a symbolic link (or a chain of them) ends at, so that the link
// stays and its target gets the new content; the target itself when it is
// a plain file or does not exist yet. Opening the file follows the links,
// whatever kind they are (Wine's are the host's own).
std::filesystem::path resolveLinks(const std::filesystem::path& target)
{
    Handle file(::CreateFileW(target.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        const int error = lastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return target; // what stands there is reported when it is replaced
        // A name that lists but cannot be opened is a link to nothing: left
        // as it is rather than replaced by a file.
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileW(target.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return target;
        ::FindClose(search);
        throw IoError(error);
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            file.get(), path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            return target;
        if (length < path.size()) {
            path.resize(length);
            return withoutLongPathPrefix(path);
        }
        path.resize(length);
    }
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
    const std::filesystem::path file = resolveLinks(target);
    removeLeftovers(file);
    removeLeftovers(backup);
    TemporaryFile fresh(file);
    fresh.write(bytes);
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    // Windows refuses to replace a read-only file; say so before touching
    // the backup, on every system that runs this.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        throw IoError(ERROR_ACCESS_DENIED);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        keepBackup(file, backup);
    fresh.commit(file);
}

} // namespace rosterly
