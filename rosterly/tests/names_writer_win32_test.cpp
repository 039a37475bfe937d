#include "names_writer.h"

#include "io_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

// Saving on Windows: symbolic links, files other programs hold, and the
// temporary files of other saves.
namespace rosterly {
namespace {

using testing::listDirectory;
using testing::readFile;
using testing::ReplacingAFile;
using testing::writeFile;

// Holds the file as another program may: sharing nothing, not even its
// deletion, as a save holds its temporary file.
class Held {
public:
    explicit Held(const std::filesystem::path& file, DWORD sharing = 0,
                  DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE)
        : m_handle(::CreateFileW(file.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr))
    {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    bool held() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// Under Wine, the host's path of a file, for the host's own programs;
// empty elsewhere.
std::string hostPath(const std::filesystem::path& file)
{
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixFileName)
        return {};
    char* name = unixFileName(std::filesystem::absolute(file).c_str());
    if (!name)
        return {};
    std::string path = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return path;
}

// Runs a program of the host (Wine starts them as it starts its own) and
// gives its exit code.
DWORD runOnHost(std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return ::GetLastError() | 0x80000000u;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code;
}

std::wstring wide(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Whether the name is a symbolic link itself, not what it points at.
bool isLink(const std::filesystem::path& file)
{
    const std::string host = hostPath(file);
    if (!host.empty())
        return runOnHost(L"Z:\\usr\\bin\\test -L \"" + wide(host) + L"\"") == 0;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(file.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        && found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

// Makes a symbolic link to the relative target. Wine's CreateSymbolicLinkW
// says it made one and makes nothing: there, the host's ln makes it, a link
// that Windows programs under Wine follow as Windows follows its own.
bool makeLink(const std::filesystem::path& link, const std::string& target)
{
    const std::string host = hostPath(link);
    if (!host.empty())
        return runOnHost(L"Z:\\bin\\ln -s \"" + wide(target) + L"\" \"" + wide(host) + L"\"") == 0;
    std::string windowsTarget = target;
    std::replace(windowsTarget.begin(), windowsTarget.end(), '/', '\\');
    return ::CreateSymbolicLinkW(link.c_str(), wide(windowsTarget).c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
        && isLink(link);
}

TEST_F(ReplacingAFile, WritesThroughASymbolicLinkAndKeepsTheLink)
{
    std::filesystem::create_directories("elsewhere");
    writeFile("elsewhere/names.dat", "old names");
    std::filesystem::create_directory("dat");
    if (!makeLink(m_target, "../elsewhere/names.dat"))
        GTEST_SKIP() << "symbolic links cannot be made here (error " << ::GetLastError() << ")";
    ASSERT_TRUE(isLink(m_target));
    ASSERT_EQ(readFile(m_target), "old names");

    replaceFile(m_target, "new names", m_backup);

    EXPECT_TRUE(isLink(m_target));
    EXPECT_EQ(readFile("elsewhere/names.dat"), "new names");
    EXPECT_EQ(readFile(m_target), "new names");
    EXPECT_EQ(readFile(m_backup), "old names");
    EXPECT_EQ(listDirectory("elsewhere"), std::vector<std::string>{"names.dat"});
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
}

// Windows refuses a link to nothing and keeps it. Wine shows such a link as
// no file at all, so a save there writes dat's own names.dat; on either,
// nothing is written where the link points.
TEST_F(ReplacingAFile, NeverWritesWhereALinkToNothingPoints)
{
    std::filesystem::create_directories("elsewhere");
    std::filesystem::create_directory("dat");
    if (!makeLink(m_target, "../elsewhere/names.dat"))
        GTEST_SKIP() << "symbolic links cannot be made here (error " << ::GetLastError() << ")";
    ASSERT_TRUE(isLink(m_target));

    if (hostPath(".").empty()) {
        EXPECT_THROW(replaceFile(m_target, "new names", m_backup), SaveRefused);
        EXPECT_TRUE(isLink(m_target));
    } else {
        replaceFile(m_target, "new names", m_backup);
        EXPECT_EQ(readFile(m_target), "new names");
    }
    EXPECT_TRUE(listDirectory("elsewhere").empty());
    EXPECT_EQ(listDirectory("dat"), std::vector<std::string>{"names.dat"});
}

TEST_F(ReplacingAFile, RefusesALinkLeadingOutOfTheGameFolder)
{
    const testing::ScratchDirectory outside;
    const auto theirs = outside.path() / "names.dat";
    std::filesystem::current_path(m_directory.path());
    writeFile(theirs, "theirs");
    writeFile(outside.path() / "names.dat.rosterly-Ab12Cd", "looks like a leftover");
    std::filesystem::create_directory("dat");
    const std::string host = hostPath(theirs);
    const std::string target = host.empty() ? theirs.string() : host;
    if (!makeLink(m_target, target))
        GTEST_SKIP() << "symbolic links cannot be made here (error " << ::GetLastError() << ")";
    // Under emulated Wine the host's ln may still be at work when its start ends.
    for (int wait = 0; wait < 200 && !std::filesystem::exists(m_target); ++wait)
        ::Sleep(50);
    ASSERT_EQ(readFile(m_target), "theirs");

    EXPECT_THROW(replaceFile(m_target, "new names", m_backup), SaveRefused);

    EXPECT_EQ(readFile(theirs), "theirs");
    EXPECT_EQ(listDirectory(outside.path()),
              (std::vector<std::string>{"names.dat", "names.dat.rosterly-Ab12Cd"}));
    EXPECT_EQ(listDirectory("dat"), std::vector<std::string>{"names.dat"});
}

// An earlier version's kept copy that names.dat holds goes; its new file,
// which no record names, stays, as does a file another program holds.
TEST_F(ReplacingAFile, RemovesOnlyAnEarlierVersionsExactCopyAndNotFilesAnotherProgramHolds)
{
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    writeFile("dat/names.dat.rosterly-Ab12Cd", "left by a crash");
    writeFile("dat/names.bak.rosterly-Ef34Gh", "old names");
    writeFile("dat/names.dat.rosterly-InUse1", "held");
    writeFile("dat/names.dat.backup", "the player's own");
    {
        const Held inUse("dat/names.dat.rosterly-InUse1");
        ASSERT_TRUE(inUse.held());

        replaceFile(m_target, "new", m_backup);
    }

    EXPECT_EQ(readFile(m_target), "new");
    EXPECT_EQ(readFile(m_backup), "old names");
    EXPECT_EQ(listDirectory("dat"),
              (std::vector<std::string>{"names.bak", "names.dat", "names.dat.backup",
                                        "names.dat.rosterly-Ab12Cd", "names.dat.rosterly-InUse1"}));
}

// MoveFileExW refuses to replace a read-only file; the backup is ours, and
// replaced as on POSIX.
TEST_F(ReplacingAFile, ReplacesAReadOnlyBackup)
{
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    writeFile(m_backup, "old backup");
    ASSERT_TRUE(::SetFileAttributesW(m_backup.c_str(), FILE_ATTRIBUTE_READONLY));

    replaceFile(m_target, "new names", m_backup);

    EXPECT_EQ(readFile(m_target), "new names");
    EXPECT_EQ(readFile(m_backup), "old names");
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
}

TEST_F(ReplacingAFile, OverAFileAnotherProgramHoldsFailsWithErrorNumber32AndKeepsIt)
{
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    std::string error;
    {
        const Held held(m_target);
        ASSERT_TRUE(held.held());
        try {
            replaceFile(m_target, "new names", m_backup);
        } catch (const IoError& failure) {
            error = failure.what();
        }
    }

    EXPECT_EQ(error, "I/O error 32");
    EXPECT_EQ(readFile(m_target), "old names");
    for (const auto& name : listDirectory("dat"))
        EXPECT_TRUE(name == "names.dat" || name == "names.bak") << name;
}

// As the C library's fopen holds a file: others may read and write, not
// delete or rename it.
TEST_F(ReplacingAFile, OverAFileHeldAsFopenHoldsItFailsAndKeepsTheFileAndTheBackup)
{
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    writeFile(m_backup, "old backup");
    {
        const Held held(m_target, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ | GENERIC_WRITE);
        ASSERT_TRUE(held.held());
        EXPECT_THROW(replaceFile(m_target, "new names", m_backup), IoError);
    }

    EXPECT_EQ(readFile(m_target), "old names");
    EXPECT_EQ(readFile(m_backup), "old backup");
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
}

// A read-only backup that another program holds: its mark came off for the
// rename, which then fails; the mark goes back, and the message names it.
TEST_F(ReplacingAFile, ThatCannotReplaceAReadOnlyBackupPutsTheMarkBackAndNamesIt)
{
    std::filesystem::create_directory("dat");
    writeFile(m_target, "old names");
    writeFile(m_backup, "old backup");
    ASSERT_TRUE(::SetFileAttributesW(m_backup.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string error;
    {
        const Held held(m_backup, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ);
        ASSERT_TRUE(held.held());
        try {
            replaceFile(m_target, "new names", m_backup);
        } catch (const IoError& failure) {
            error = failure.what();
        }
    }

    // Refused as in use or as access denied: Windows and Wine differ.
    EXPECT_TRUE(error.starts_with("names.bak could not be replaced: ")) << error;
    EXPECT_NE(::GetFileAttributesW(m_backup.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(readFile(m_target), "old names");
    EXPECT_EQ(readFile(m_backup), "old backup");
    EXPECT_EQ(listDirectory("dat"), (std::vector<std::string>{"names.bak", "names.dat"}));
    ::SetFileAttributesW(m_backup.c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
} // namespace rosterly
