/*
 * Checks the shipped Dialwork.scm against the scripts beside it, and the reader and writer against
 * input they must refuse. The tests use the real files in kScriptDir, so a changed script or
 * project version fails the first test until the module is written again.
 */
#include "script_scm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "script_scm_module.h"

namespace dialwork::script {
namespace {

const std::filesystem::path kScriptDir = DIALWORK_SCRIPT_DIR;

TEST(ScriptScmTest, TheShippedModuleIsTheScriptAndHeaderOfToday)
{
    const std::string shipped = readWhole(kScriptDir / "Dialwork.scm");
    EXPECT_EQ(shipped, writeScm(dialworkModule(kScriptDir)))
        << "run dialwork_script_scm dialwork/script dialwork/script/Dialwork.scm";
}

TEST(ScriptScmTest, TheShippedModuleReadsAsTheEditorReadsIt)
{
    const ScriptModuleFile module = readScm(readWhole(kScriptDir / "Dialwork.scm"));
    EXPECT_EQ(module.name, "Dialwork");
    EXPECT_EQ(module.script, withCrLf(readWhole(kScriptDir / "Dialwork.asc")));
    EXPECT_EQ(module.header, withCrLf(readWhole(kScriptDir / "Dialwork.ash")));
    EXPECT_NE(module.header.find("import int HourX(int hour, int minute, int centreX);\r\n"),
              std::string::npos);
    EXPECT_EQ(module.codePage, 65001);
}

TEST(ScriptScmTest, BrokenModulesAreRefused)
{
    const std::string good = writeScm(dialworkModule(kScriptDir));
    EXPECT_THROW(readScm(good.substr(0, good.size() - 1)), std::runtime_error);
    // Byte 40 falls inside the description, which starts at 32: 16 bytes of signature, 4 of format
    // and 12 for the author with its NUL.
    EXPECT_THROW(readScm(good.substr(0, 40)), std::runtime_error);
    EXPECT_THROW(readScm(good + "x"), std::runtime_error);
    std::string otherSignature = good;
    otherSignature[0] = 'X';
    EXPECT_THROW(readScm(otherSignature), std::runtime_error);
    std::string otherFormat = good;
    // The format's lowest byte comes straight after the 16 signature bytes.
    otherFormat[16] = 2;
    EXPECT_THROW(readScm(otherFormat), std::runtime_error);
    ScriptModuleFile withNul;
    // The length is given because the literal alone would stop at its NUL and give "a".
    withNul.name = std::string("a\0b", 3);
    EXPECT_THROW(writeScm(withNul), std::runtime_error);
}

} // namespace
} // namespace dialwork::script
