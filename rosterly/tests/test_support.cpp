#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace rosterly::testing {

namespace {
constexpr uid_t kNobody = 65534;
}

ScratchDirectory::ScratchDirectory() : m_previous(std::filesystem::current_path())
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / "rosterly-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = pattern;
    std::filesystem::permissions(m_path, std::filesystem::perms::all);
    std::filesystem::current_path(m_path);
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
    // Give back write rights that a test took away, so everything can go.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
        if (entry.is_directory(ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

Unprivileged::Unprivileged()
{
    if (::geteuid() != 0)
        return;
    if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)
        throw std::system_error(errno, std::generic_category(), "seteuid");
    m_switched = true;
}

Unprivileged::~Unprivileged()
{
    if (m_switched && (::seteuid(0) != 0 || ::setegid(0) != 0))
        std::abort();
}

void writeFile(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace rosterly::testing
