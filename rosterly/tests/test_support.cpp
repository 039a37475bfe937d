/*
 * Gives tests a temporary folder to work in, a way to drop root rights, and small helpers that
 * write, read, protect and list files. A ScratchDirectory makes its folder the process's current
 * one, so relative paths such as dat/names.dat land inside it until its destructor returns to the
 * previous folder and deletes everything. The current folder and the effective user belong to the
 * whole process.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <random>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace rosterly::testing {

namespace {

#ifdef _WIN32
std::filesystem::path makeScratchDirectory()
{
    std::mt19937 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path()
            / ("rosterly-test-" + std::to_string(generator()));
        // Fails when the name already exists, so success means the folder is new; a clash just
        // tries another number.
        if (::CreateDirectoryW(path.c_str(), nullptr))
            return path;
    }
    throw std::runtime_error("cannot make a scratch directory");
}
#else
constexpr uid_t kNobody = 65534;

std::filesystem::path makeScratchDirectory()
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / "rosterly-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return pattern;
}
#endif

} // namespace

ScratchDirectory::ScratchDirectory() : m_previous(std::filesystem::current_path())
{
    m_path = makeScratchDirectory();
    // mkdtemp gives access to the owner alone; opening it to all lets a test work here after
    // Unprivileged has changed the user.
    std::filesystem::permissions(m_path, std::filesystem::perms::all);
    std::filesystem::current_path(m_path);
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    // Leave first, since Windows will not remove a process's current folder. Errors go to ignored
    // because a destructor must not throw.
    std::filesystem::current_path(m_previous, ignored);
    // Give back write rights that a test took away, so everything can go.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    // (On Windows a read-only file cannot be removed either.)
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
        if (entry.is_directory(ignored) || entry.is_regular_file(ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

#ifdef _WIN32
// Wine gives a process no rights to drop; read-only files stand in for them.
Unprivileged::Unprivileged() = default;
Unprivileged::~Unprivileged() = default;
#else
Unprivileged::Unprivileged()
{
    if (::geteuid() != 0)
        return;
    // The group goes first: without root as effective user, changing it would be refused. Only
    // effective ids change, which lets the destructor return.
    if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)
        throw std::system_error(errno, std::generic_category(), "seteuid");
    m_switched = true;
}

Unprivileged::~Unprivileged()
{
    // Reverse order: root must be back before the group can be. Carrying on as the wrong user
    // would mislead later tests, so failure aborts.
    if (m_switched && (::seteuid(0) != 0 || ::setegid(0) != 0))
        std::abort();
}
#endif

void writeFile(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out buffered write errors, which the stream's destructor would swallow.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

void makeReadOnly(const std::filesystem::path& path)
{
    using std::filesystem::perms;
    std::filesystem::permissions(path,
                                 perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove);
}

void makeReadOnlySavedNames()
{
    std::filesystem::create_directory("dat");
    writeFile("dat/names.dat", "old names");
    // Comes last, as the file could not be created afterwards. On POSIX this bars adding, renaming
    // or deleting entries in dat, though not for root.
    makeReadOnly("dat");
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> listDirectory(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace rosterly::testing
