#include "names_writer.h"

#include "io_error.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

std::filesystem::path orHere(const std::filesystem::path& folder)
{
    return folder.empty() ? std::filesystem::path(".") : folder;
}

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

// The handle's path with every link followed. By drive letter it fails on a
// volume without one (a RAM disk, a volume mounted in a folder); by the
// volume's name (\\?\Volume{...}\...) it names any volume, and keeps its
// prefix, without which it is no path.
std::filesystem::path finalPathOf(HANDLE handle, VolumeNaming naming)
{
    const DWORD flags = FILE_NAME_NORMALIZED
        | (naming == VolumeNaming::kDriveLetter ? VOLUME_NAME_DOS : VOLUME_NAME_GUID);
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(),
                                                         static_cast<DWORD>(path.size()), flags);
        if (length == 0)
            throw IoError(lastError());
        if (length < path.size()) {
            path.resize(length);
            return naming == VolumeNaming::kDriveLetter ? withoutLongPathPrefix(path) : path;
        }
        path.resize(length);
    }
}

// Where a symbolic link to nothing leads, as its reparse data says: the
// name given, relative to the link's folder where it is relative; empty for
// any other link or data that cannot be read. The layout is a symbolic
// link's REPARSE_DATA_BUFFER, which only the driver kit's headers declare.
std::filesystem::path linkTarget(const std::filesystem::path& link)
{
    const Handle handle(::CreateFileW(link.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
    if (!handle.valid())
        return {};
    std::vector<BYTE> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!::DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                           static_cast<DWORD>(data.size()), &got, nullptr))
        return {};
    struct SymbolicLinkHeader {
        DWORD tag;
        WORD dataLength;
        WORD reserved;
        WORD substituteOffset;
        WORD substituteLength;
        WORD printOffset;
        WORD printLength;
        ULONG flags;
    } header{};
    if (got < sizeof header)
        return {};
    std::memcpy(&header, data.data(), sizeof header);
    const std::size_t start = sizeof header + header.substituteOffset;
    if (header.tag != IO_REPARSE_TAG_SYMLINK || start + header.substituteLength > got)
        return {};
    std::wstring name(header.substituteLength / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), data.data() + start, name.size() * sizeof(wchar_t));
    if (header.flags & SYMLINK_FLAG_RELATIVE)
        return link.parent_path() / name;
    // An absolute one is an NT path: "\??\C:\..." or "\??\UNC\server\...".
    constexpr std::wstring_view kNtPrefix = L"\\??\\";
    if (name.starts_with(kNtPrefix))
        name = withoutLongPathPrefix(L"\\\\?\\" + name.substr(kNtPrefix.size()));
    return name;
}

class Win32File : public OpenFile {
public:
    explicit Win32File(HANDLE handle) : m_handle(handle) {}

    void write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(m_handle.get(), bytes.data(), wanted, &written, nullptr))
                throw IoError(lastError());
            bytes.remove_prefix(written);
        }
    }

    void flush() override
    {
        if (!::FlushFileBuffers(m_handle.get()))
            throw IoError(lastError());
    }

    // ReplaceFileW gives the replacement the file's attributes and security.
    void takeAccessOf(const std::filesystem::path& /*file*/) override {}

private:
    Handle m_handle;
};

// A named mutex, which Windows hands to the next waiter (as abandoned) when
// its owner dies.
class Win32FolderHold : public FolderHold {
public:
    explicit Win32FolderHold(HANDLE mutex) : m_mutex(mutex) {}
    ~Win32FolderHold() override { ::ReleaseMutex(m_mutex.get()); }
    Win32FolderHold(const Win32FolderHold&) = delete;
    Win32FolderHold& operator=(const Win32FolderHold&) = delete;

private:
    Handle m_mutex;
};

class Win32Files : public SaveSystem {
public:
    std::filesystem::path finalFolder(const std::filesystem::path& folder,
                                      VolumeNaming naming) override
    {
        const Handle handle(openToInspect(folder));
        if (!handle.valid())
            throw IoError(lastError());
        return finalPathOf(handle.get(), naming);
    }

    bool makeFolder(const std::filesystem::path& folder) override
    {
        // A file in the folder's place is found when the temporary file
        // cannot be made in it (error 3).
        if (::CreateDirectoryW(folder.c_str(), nullptr))
            return true;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            throw IoError(lastError());
        return false;
    }

    // Nothing is flushed here: MoveFileExW is asked to write its move through
    // before it returns; ReplaceFileW and a folder made rely on NTFS's own
    // log, which a power cut may still cut short.
    void syncFolder(const std::filesystem::path& /*folder*/) override {}

    FileFacts inspect(const std::filesystem::path& file, VolumeNaming naming) override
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
                // Its folder with links followed, where that folder exists.
                // Every link of a chain followed, as far as the system has a
                // file for it.
                auto leads = linkTarget(file);
                for (int hop = 0; hop < 40 && !leads.empty(); ++hop) {
                    const DWORD attributes = ::GetFileAttributesW(leads.c_str());
                    if (attributes == INVALID_FILE_ATTRIBUTES
                        || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                        break;
                    leads = linkTarget(leads);
                }
                try {
                    if (!leads.empty())
                        facts.finalPath
                            = finalFolder(orHere(leads.parent_path()), naming) / leads.filename();
                } catch (const IoError&) { // NOLINT(bugprone-empty-catch): then it cannot be told
                }
                return facts;
            }
            const auto folder = file.parent_path();
            facts.finalPath = finalFolder(folder.empty() ? "." : folder, naming) / file.filename();
            return facts;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle.get(), &info))
            throw IoError(lastError());
        facts.finalPath = finalPathOf(handle.get(), naming);
        facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ? FileFacts::Kind::kDirectory
            : ::GetFileType(handle.get()) == FILE_TYPE_DISK ? FileFacts::Kind::kFile
                                                            : FileFacts::Kind::kOther;
        facts.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        return facts;
    }

    FolderLock lockFolder(const std::filesystem::path& folder,
                          std::chrono::milliseconds wait) override
    {
        // Named after the folder's volume and file index, which every path to
        // it shares. Local\ names reach one session: saves from another
        // session (a second user logged in, a service) or another computer
        // sharing the folder over a network are not kept apart.
        const Handle handle(openToInspect(folder));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info))
            throw IoError(lastError());
        const std::wstring name = L"Local\\rosterly-save-"
            + std::to_wstring(info.dwVolumeSerialNumber) + L"-"
            + std::to_wstring(info.nFileIndexHigh) + L"-" + std::to_wstring(info.nFileIndexLow);
        // With no DACL anyone may open it: a copy run as administrator and
        // one run as the player share it. Its integrity label still keeps a
        // copy of lower integrity from the full access CreateMutexW asks
        // for, so that one opens it for waiting and releasing only, which
        // the label allows.
        SECURITY_DESCRIPTOR anyone{};
        anyone.Revision = SECURITY_DESCRIPTOR_REVISION;
        anyone.Control = SE_DACL_PRESENT;
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &anyone, FALSE};
        HANDLE mutex = ::CreateMutexW(&attributes, FALSE, name.c_str());
        if (!mutex && ::GetLastError() == ERROR_ACCESS_DENIED)
            mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
        if (!mutex)
            return {FolderLock::State::kUnsupported, nullptr};
        switch (::WaitForSingleObject(mutex, static_cast<DWORD>(wait.count()))) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED: // its owner died: what it left is for the sweep
            return {FolderLock::State::kHeld, std::make_unique<Win32FolderHold>(mutex)};
        case WAIT_TIMEOUT:
            ::CloseHandle(mutex);
            return {FolderLock::State::kBusy, nullptr};
        default:
            ::CloseHandle(mutex);
            return {FolderLock::State::kUnsupported, nullptr};
        }
    }

    std::unique_ptr<OpenFile> createNew(const std::filesystem::path& file) override
    {
        HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const int error = lastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                return nullptr;
            throw IoError(error);
        }
        return std::make_unique<Win32File>(handle);
    }

    std::string read(const std::filesystem::path& file) override
    {
        const Handle handle(::CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle.valid())
            throw IoError(lastError());
        std::string bytes;
        std::string block(65536, '\0');
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(handle.get(), block.data(), static_cast<DWORD>(block.size()), &got,
                            nullptr))
                throw IoError(lastError());
            if (got == 0)
                return bytes;
            bytes.append(block.data(), got);
        }
    }

    void replace(const std::filesystem::path& file, const std::filesystem::path& replacement,
                 const std::filesystem::path& kept) override
    {
        if (!::ReplaceFileW(file.c_str(), replacement.c_str(), kept.c_str(),
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            throw IoError(lastError());
    }

    // MoveFileExW refuses to replace a read-only file (error 5).
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (!::MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw IoError(lastError());
    }

    bool makeWritable(const std::filesystem::path& file) override
    {
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
            return false;
        if (!::SetFileAttributesW(file.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
            throw IoError(lastError());
        return true;
    }

    void markReadOnly(const std::filesystem::path& file) override
    {
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES
            || !::SetFileAttributesW(file.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
            throw IoError(lastError());
    }

    // FILE_BASIC_INFO's ChangeTime is set when the file takes a name or
    // bytes, as POSIX's status change time; the link itself is asked, not
    // where it leads.
    std::optional<std::chrono::nanoseconds>
    changedAt(const std::filesystem::path& file) noexcept override
    {
        const Handle handle(
            ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        FILE_BASIC_INFO info{};
        if (!handle.valid()
            || !::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &info, sizeof info))
            return std::nullopt;
        return std::chrono::nanoseconds(info.ChangeTime.QuadPart * 100);
    }

    bool exists(const std::filesystem::path& file) noexcept override
    {
        return ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    void remove(const std::filesystem::path& file) noexcept override
    {
        ::DeleteFileW(file.c_str());
    }

    std::vector<std::filesystem::path> list(const std::filesystem::path& folder) override
    {
        std::vector<std::filesystem::path> files;
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileW((folder / L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            const int error = lastError();
            // A file in the folder's place: the number CreateFileW gives for
            // a path through it, as POSIX gives ENOTDIR for both.
            const DWORD attributes = ::GetFileAttributesW(folder.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                throw IoError(ERROR_PATH_NOT_FOUND);
            throw IoError(error);
        }
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                files.push_back(folder / found.cFileName);
        } while (::FindNextFileW(search, &found));
        const int error = lastError();
        ::FindClose(search);
        if (error != ERROR_NO_MORE_FILES)
            throw IoError(error);
        return files;
    }

    // The name Windows gives the computer; the environment holds it for
    // every process, without an import of its own.
    std::string machineName() override
    {
        const char* name = std::getenv("COMPUTERNAME");
        return name ? name : "";
    }

    bool replaceMayLeaveNameMissing() override { return true; }

    bool acrossFileSystems(int errorNumber) noexcept override
    {
        return errorNumber == ERROR_NOT_SAME_DEVICE;
    }
};

} // namespace

SaveSystem& systemFiles()
{
    static Win32Files files;
    return files;
}

} // namespace rosterly
