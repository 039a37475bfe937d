#pragma once

#include "line_rule_cases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace rosterly::testing {

// A fresh directory that is the current directory while the object lives,
// open to every user so that tests can also work in it unprivileged.
class ScratchDirectory {
public:
    ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory();

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

// While it lives, file permissions apply even when the tests run as root:
// the effective user becomes "nobody" and goes back afterwards.
class Unprivileged {
public:
    Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;
    ~Unprivileged();

private:
    bool m_switched = false;
};

void writeFile(const std::filesystem::path& file, std::string_view bytes);
// Takes away every write right on the file or directory.
void makeReadOnly(const std::filesystem::path& path);
// dat/names.dat holding "old names", in a dat directory nobody may write to.
void makeReadOnlySavedNames();
std::string readFile(const std::filesystem::path& file);
// The names of the entries in a directory, sorted.
std::vector<std::string> listDirectory(const std::filesystem::path& directory);

// Replacing dat/names.dat, keeping dat/names.bak, in a scratch directory.
class ReplacingAFile : public ::testing::Test {
protected:
    ScratchDirectory m_directory;
    const std::filesystem::path m_target = std::filesystem::path("dat") / "names.dat";
    const std::filesystem::path m_backup = std::filesystem::path("dat") / "names.bak";
};

// A case of a failing operation: how to set the scene and the message expected.
struct FailingCase {
    const char* label;
    void (*prepare)();
    const char* message;
};

// Prints a parameterised case as its label, in test names and messages.
template <class Case>
requires requires(const Case& c)
{
    c.label;
}
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.label;
}

// Names each case of a parameterised test after its param's label.
struct ByLabel {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& test) const
    {
        return test.param.label;
    }
};

} // namespace rosterly::testing
