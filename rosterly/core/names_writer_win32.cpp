#include "names_writer.h"

#include "io_error.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace rosterly {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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
    ~Handle() { reset(); }
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (valid())
            ::CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// Opens a file or folder to ask about it, following links, sharing all.
HANDLE openToInspect(const std::filesystem::path& path)
{
    return ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// "\\?\C:\..." as "C:\...", "\\?\UNC\server\..." as "\\server\...".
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

std::filesystem::path finalPathOf(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            throw IoError(lastError());
        if (length < path.size()) {
            path.resize(length);
            return withoutLongPathPrefix(path);
        }
        path.resize(length);
    }
}

class Win32Files : public SaveSystem {
public:
    std::filesystem::path finalFolder(const std::filesystem::path& folder) override
    {
        const Handle handle(openToInspect(folder));
        if (!handle.valid())
            throw IoError(lastError());
        return finalPathOf(handle.get());
    }

    void makeFolder(const std::filesystem::path& folder) override
    {
        // A file in the folder's place is found when the temporary file
        // cannot be made in it (error 3).
        if (!::CreateDirectoryW(folder.c_str(), nullptr)
            && ::GetLastError() != ERROR_ALREADY_EXISTS)
            throw IoError(lastError());
    }

    FileFacts inspect(const std::filesystem::path& file) override
    {
        FileFacts facts;
        const Handle handle(openToInspect(file));
        if (!handle.valid()) {
            const int error = lastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
                throw IoError(error);
            // A name that lists but cannot be opened is a link to nothing.
            WIN32_FIND_DATAW found{};
            HANDLE search = ::FindFirstFileW(file.c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                ::FindClose(search);
                facts.kind = FileFacts::Kind::kLinkToNothing;
                return facts;
            }
            const auto folder = file.parent_path();
            facts.finalPath = finalFolder(folder.empty() ? "." : folder) / file.filename();
            return facts;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle.get(), &info))
            throw IoError(lastError());
        facts.finalPath = finalPathOf(handle.get());
        facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ? FileFacts::Kind::kDirectory
            : ::GetFileType(handle.get()) == FILE_TYPE_DISK ? FileFacts::Kind::kFile
                                                            : FileFacts::Kind::kOther;
        facts.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        return facts;
    }

    bool createNew(const std::filesystem::path& file) override
    {
        // Shared, so that ReplaceFileW can move it while it is held; leftovers
        // are removed only where a handle sharing nothing can be had.
        HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const int error = lastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                return false;
            throw IoError(error);
        }
        m_new.reset(handle);
        return true;
    }

    void write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(m_new.get(), bytes.data(), wanted, &written, nullptr))
                throw IoError(lastError());
            bytes.remove_prefix(written);
        }
    }

    void flush() override
    {
        if (!::FlushFileBuffers(m_new.get()))
            throw IoError(lastError());
    }

    // ReplaceFileW gives the replacement the file's attributes and security.
    void takeAccessOf(const std::filesystem::path& /*file*/) override {}

    void closeNew() noexcept override { m_new.reset(); }

    void replace(const std::filesystem::path& file, const std::filesystem::path& replacement,
                 const std::filesystem::path& kept) override
    {
        if (!::ReplaceFileW(file.c_str(), replacement.c_str(), kept.c_str(),
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            throw IoError(lastError());
    }

    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (!::MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw IoError(lastError());
    }

    bool exists(const std::filesystem::path& file) noexcept override
    {
        return ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    void remove(const std::filesystem::path& file) noexcept override
    {
        ::DeleteFileW(file.c_str());
    }

    void removeUnheld(const std::filesystem::path& folder,
                      const std::function<bool(const std::filesystem::path&)>& isLeftover) override
    {
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileW((folder / L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do {
            const std::filesystem::path candidate = folder / found.cFileName;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !isLeftover(candidate))
                continue;
            // Sharing nothing: fails while a save holds the file.
            const Handle handle(::CreateFileW(candidate.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            if (handle.valid())
                ::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition,
                                             sizeof disposition);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }

private:
    Handle m_new;
};

} // namespace

SaveSystem& systemFiles()
{
    static Win32Files files;
    return files;
}

} // namespace rosterly
