/*
 * Drives the built plug-in through its entry points as the AGS editor and engine would, and checks
 * what it does to the recording objects handed to it. The fixture suites share one loaded plug-in;
 * the script-function suite also starts a recording engine and calls the clock-hand functions
 * through the addresses registered on it, comparing the results with tables of known pixels. Each
 * accepted editor startup is paired with a shutdown before the local editor goes away. Two tests
 * need no fixture: one loads a copy of the plug-in from another folder, the other checks how the
 * fake engine reads results.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "clock_hands_cases.h"
#include "fake_host.h"
#include "plugin_fixture.h"
#include "wide_range_cases.h"
#include "x87_control_word.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace dialwork::testing {
namespace {

// Kept in the order engine startup must register them, because the startup test compares the whole
// sequence of calls.
const char* const kScriptNames[]
    = {"HourX", "HourY", "MinX", "MinY", "HourXs", "HourYs", "MinXs", "MinYs"};

#if defined(__i386__) || defined(__x86_64__)
TEST_F(PluginTest, LoadingSetsDoublePrecisionAndKeepsTheOtherControlBits)
{
    // The word 0x1B7D set before the load has both precision bits on; double precision clears the
    // lower one, so 0x1A7D is expected afterwards.
    EXPECT_EQ(s_wordAfterLoad & kX87PrecisionMask, kX87PrecisionDouble);
    EXPECT_EQ(s_wordAfterLoad & ~kX87PrecisionMask, kWordBeforeLoad & ~kX87PrecisionMask);
}
#endif

TEST_F(PluginTest, HostQueriesAnswerWithoutAnyStartup)
{
    const char* name = s_plugin->getPluginName();
    EXPECT_STREQ(name, "Brackwater Analog Clock DLL");
    // This compares addresses, not characters: a second query must return the same string storage.
    EXPECT_EQ(s_plugin->getPluginName(), name);
    EXPECT_EQ(s_plugin->pluginV2(), 1);

    // One buffer goes through the save and load calls, including a save with size -1, so the final
    // comparison shows whether any of them changed its text.
    std::array<char, 16> buffer{"untouched"};
    EXPECT_EQ(s_plugin->editorSaveGame(buffer.data(), static_cast<int>(buffer.size())), 0);
    EXPECT_EQ(s_plugin->editorSaveGame(nullptr, 0), 0);
    EXPECT_EQ(s_plugin->editorSaveGame(buffer.data(), -1), 0);
    s_plugin->editorLoadGame(buffer.data(), static_cast<int>(buffer.size()));
    s_plugin->editorLoadGame(nullptr, 0);
    EXPECT_STREQ(buffer.data(), "untouched");
}

// Every line ends in CR LF, the last one too. With those two characters the lines come to 33, 33,
// 28, 28, 38, 38, 33 and 33, the 264 that the startup test checks.
std::string expectedHeader()
{
    std::string header;
    for (const char* line :
         {"import int HourX (int,int,int);", "import int HourY (int,int,int);",
          "import int MinX (int,int);", "import int MinY (int,int);",
          "import int HourXs (int,int,int,int);", "import int HourYs (int,int,int,int);",
          "import int MinXs (int,int,int);", "import int MinYs (int,int,int);"}) {
        header += line;
        header += "\r\n";
    }
    return header;
}

class EditorStartupTest : public PluginTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(EditorStartupTest, AcceptsVersionOneOrMoreAndRegistersTheHeaderOnce)
{
    RecordingEditor editor(GetParam());
    const int status = s_plugin->editorStartup(&editor);
    // Versions -1 and 0 must be refused before anything is registered, so there is no startup to
    // undo and the test ends here.
    if (GetParam() < 1) {
        EXPECT_EQ(status, -1);
        EXPECT_TRUE(editor.calls.empty());
        return;
    }
    EXPECT_EQ(status, 0);
    // ASSERT rather than EXPECT, since the lines below read calls[0], which an empty list does not
    // have.
    ASSERT_EQ(editor.calls.size(), 1U);
    EXPECT_EQ(editor.calls[0].operation, "RegisterScriptHeader");
    EXPECT_EQ(editor.calls[0].text.size(), 264U);
    EXPECT_EQ(editor.calls[0].text, expectedHeader());
    // The plug-in keeps the editor; let go of it before it goes away.
    s_plugin->editorShutdown();
}

INSTANTIATE_TEST_SUITE_P(Versions, EditorStartupTest, ::testing::Values(-1, 0, 1, 2, 7));

TEST_F(PluginTest, EditorShutdownUnregistersTheVeryAddressRegistered)
{
    RecordingEditor editor(1);
    ASSERT_EQ(s_plugin->editorStartup(&editor), 0);
    s_plugin->editorShutdown();
    ASSERT_EQ(editor.calls.size(), 2U);
    EXPECT_EQ(editor.calls[1].operation, "UnregisterScriptHeader");
    // The same text at another address would fail here, which is why HostCall keeps the pointer
    // beside its copy of the text.
    EXPECT_EQ(editor.calls[1].address, editor.calls[0].address);
}

TEST_F(PluginTest, EditorShutdownWithoutASuccessfulStartupDoesNothing)
{
    // This editor goes through a full startup and shutdown and so holds two calls. The refused one
    // comes after it, so the extra shutdowns at the end would show up as a third call here if the
    // plug-in still held the first editor, or as a call on the second if it had kept that one.
    RecordingEditor shutDown(3);
    ASSERT_EQ(s_plugin->editorStartup(&shutDown), 0);
    s_plugin->editorShutdown();
    RecordingEditor refused(0);
    ASSERT_EQ(s_plugin->editorStartup(&refused), -1);

    s_plugin->editorShutdown();
    s_plugin->editorShutdown();

    EXPECT_EQ(shutDown.calls.size(), 2U);
    EXPECT_TRUE(refused.calls.empty());
}

#if defined(_WIN32)
// What a message box shown on the watched thread said, read by a second thread
// that then presses OK.
struct SeenBox {
    // Set before the reading thread starts. That thread fills in the other fields, and the test
    // looks at them only after waiting for it to end, so no lock is needed.
    DWORD thread = 0;
    // Stays null if no box appeared in time, and ends the search once set.
    HWND box = nullptr;
    HWND owner = nullptr;
    std::string caption;
    std::string text;
    bool cancelShown = false;
    bool informationIcon = false;
};

// Called by EnumThreadWindows for each top-level window of the thread: TRUE goes on to the next,
// FALSE stops the search. The class #32770 is that of standard dialog boxes, message boxes
// included, and the visibility test passes over one that is not shown yet. The found parameter
// carries the address of the HWND to fill.
BOOL CALLBACK FindDialog(HWND window, LPARAM found)
{
    std::array<char, 16> windowClass{};
    GetClassNameA(window, windowClass.data(), static_cast<int>(windowClass.size()));
    if (std::strcmp(windowClass.data(), "#32770") != 0 || !IsWindowVisible(window)) {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Runs on its own thread because the box holds up the thread that opened it until it is answered.
// It polls up to 1000 times, 10 ms apart, so it gives up after roughly ten seconds and returns 1.
DWORD WINAPI ReadAndCloseBox(LPVOID context)
{
    auto& seen = *static_cast<SeenBox*>(context);
    for (int attempt = 0; attempt < 1000 && seen.box == nullptr; ++attempt) {
        EnumThreadWindows(seen.thread, FindDialog, reinterpret_cast<LPARAM>(&seen.box));
        // Also runs after the box is found, which gives it a moment before its contents are read.
        Sleep(10);
    }
    if (seen.box == nullptr) {
        return 1;
    }
    std::array<char, 512> text{};
    GetWindowTextA(seen.box, text.data(), static_cast<int>(text.size()));
    seen.caption = text.data();
    GetDlgItemTextA(seen.box, 0xFFFF, text.data(), static_cast<int>(text.size()));
    seen.text = text.data();
    seen.owner = GetWindow(seen.box, GW_OWNER);
    const HWND cancel = GetDlgItem(seen.box, IDCANCEL);
    seen.cancelShown = cancel != nullptr && IsWindowVisible(cancel);
    // The box shows its icon in a static control, whose id differs between
    // Windows and Wine: look for the child that holds an icon.
    for (HWND child = GetWindow(seen.box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        if (icon != nullptr) {
            // LoadIcon returns a shared handle for a system icon, so comparing handles is enough.
            seen.informationIcon = icon == LoadIcon(nullptr, IDI_INFORMATION);
        }
    }
    // Comes last, since everything above needs the box to be open. Posting does not wait for the
    // box to handle the message, and the answer is what lets editorProperties return.
    PostMessageA(seen.box, WM_COMMAND, IDOK, 0);
    return 0;
}
#endif

TEST_F(PluginTest, EditorPropertiesShowsTheTextAndCaption)
{
    const std::string text
        = "DLL Con le funzioni necessarie a disegnare un orologio analogico. Realizzata da Tobrin.";
#if defined(_WIN32)
    // Runs under a virtual X display, so the box really opens.
    const HWND parent = CreateWindowExA(0, "STATIC", "editor", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    SeenBox seen;
    // The box belongs to the thread that calls editorProperties, which is this one, so its windows
    // are the ones to search.
    seen.thread = GetCurrentThreadId();
    const HANDLE reader = CreateThread(nullptr, 0, ReadAndCloseBox, &seen, 0, nullptr);
    ASSERT_NE(reader, nullptr);
    s_plugin->editorProperties(parent);
    // The reader writes into a local object of this test, so it must have ended before the results
    // are checked or the function returns.
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
    DestroyWindow(parent);

    ASSERT_NE(seen.box, nullptr) << "no message box appeared";
    EXPECT_EQ(seen.caption, "Proprio io.");
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.owner, parent);
    EXPECT_FALSE(seen.cancelShown);
    EXPECT_TRUE(seen.informationIcon);
#else
    // Outside Windows the notice goes to standard error; catch it in a file.
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    // The descriptor is redirected rather than the stream, and the duplicate is kept to restore
    // it. No assertion stands between redirecting and restoring, so a failed check cannot leave
    // standard error pointing at the file.
    const int savedStderr = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    s_plugin->editorProperties(nullptr);
    // Anything still buffered must reach the file before the descriptor is switched back, or it
    // would go to the real standard error.
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);

    std::rewind(capture);
    std::array<char, 512> written{};
    const std::size_t length = std::fread(written.data(), 1, written.size() - 1, capture);
    std::fclose(capture);
    EXPECT_EQ(std::string(written.data(), length), "Proprio io.\n" + text + "\n");
#endif
}

class EngineStartupTest : public PluginTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(EngineStartupTest, AbortsFirstWhenTooOldThenRegistersTheEightFunctionsInOrder)
{
    RecordingEngine engine(GetParam());
    s_plugin->engineStartup(&engine);

    std::vector<std::string> expected;
    // The recording abortGame simply returns, so for versions 0 and 2 all eight registrations are
    // still expected after the abort. Versions 3 and 26 expect the registrations alone.
    if (GetParam() < 3) {
        expected.emplace_back("AbortGame Engine interface is too old, need newer version of AGS.");
    }
    for (const char* name : kScriptNames) {
        expected.push_back(std::string("RegisterScriptFunction ") + name);
    }
    std::vector<std::string> actual;
    for (const auto& call : engine.calls) {
        actual.push_back(call.operation + ' ' + call.text);
        if (call.operation == "RegisterScriptFunction") {
            // Addresses differ from one load to the next, so they are only checked for null and
            // left out of the compared text.
            EXPECT_NE(call.address, nullptr) << call.text;
        }
    }
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, EngineStartupTest, ::testing::Values(0, 2, 3, 26));

// The clock-hand functions as a script calls them: through the addresses the
// plug-in registered, with the engine's arguments, the result read by the
// engine's rule.
class ScriptFunctionTest : public PluginTest, public ::testing::WithParamInterface<ClockCase> {
protected:
    // Hides the base fixture's function of the same name, so that one has to be called here for
    // the plug-in to be loaded. Google Test runs this for the instantiated suite and again for the
    // plain TEST_F suite, each with an engine of its own.
    static void SetUpTestSuite()
    {
        PluginTest::SetUpTestSuite();
        // Version 3 is the lowest in the startup test that brings no abort.
        s_engine = new RecordingEngine(3);
        s_plugin->engineStartup(s_engine);
    }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }

    // The engine passes each of a script's ints sign-extended.
    static std::vector<std::intptr_t> engineArguments(const ClockCase& c)
    {
        // Only the first arity entries belong to the call, and their number decides the signature
        // that callScriptFunction uses.
        return {c.args.begin(), c.args.begin() + c.arity};
    }

    static ScriptValue call(const ClockCase& c, std::span<const std::intptr_t> args)
    {
        return s_engine->callScriptFunction(std::string(c.function), args);
    }

    static inline RecordingEngine* s_engine = nullptr;
};

TEST_P(ScriptFunctionTest, TheScriptGetsTheTipCoordinate)
{
    const ClockCase& c = GetParam();
    std::vector<std::intptr_t> args = engineArguments(c);
    ScriptValue got = call(c, args);
    EXPECT_FALSE(got.pointer) << "the engine takes the result for a pointer";
    EXPECT_EQ(got.value, c.expected);

    if constexpr (sizeof(std::intptr_t) > 4) {
        // An older 64-bit engine may pass anything in the high halves.
        for (std::size_t i = 0; i < args.size(); ++i) {
            // The step through uint32_t keeps a negative argument from filling the high half with
            // ones. For -1 the low part is 0xFFFFFFFF and the argument becomes 0xA5A5F00DFFFFFFFF.
            const auto low = static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.args[i]));
            args[i] = static_cast<std::intptr_t>(low | (std::uint64_t{0xA5A5F00D} << 32));
        }
        got = call(c, args);
        EXPECT_FALSE(got.pointer) << "with garbage in the high halves";
        EXPECT_EQ(got.value, c.expected) << "with garbage in the high halves";
    }
}

INSTANTIATE_TEST_SUITE_P(KnownTimes, ScriptFunctionTest, ::testing::ValuesIn(kClockCases),
                         caseTestName);

TEST_F(ScriptFunctionTest, TheScriptGetsEveryWideRangeResultNegativeOrNot)
{
    // The whole table runs as one test, so each message names its row; EXPECT lets the later rows
    // run after a failure.
    for (const ClockCase& c : kWideRangeCases) {
        const ScriptValue got = call(c, engineArguments(c));
        EXPECT_FALSE(got.pointer) << c << ": the engine takes the result for a pointer";
        EXPECT_EQ(got.value, c.expected) << c;
    }
}

// A game's folder may have any name: the loader takes UTF-8 and, on Windows,
// hands the wide API the path, which the system's code page could not spell.
TEST(PluginLoaderTest, LoadsFromAFolderWithNonAsciiLetters)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path()
        / fs::path(u8"dialwork Orologio di Ségolène \u0416\u0438\u0437\u043d\u044c \u6642\u8a08");
    std::error_code ignored;
    // create_directories returns false for a folder that already exists, so one left by an earlier
    // run has to go first.
    fs::remove_all(folder, ignored);
    ASSERT_TRUE(fs::create_directories(folder));
    const fs::path copy = folder / fs::path(builtPluginPath()).filename();
    fs::copy_file(fs::path(builtPluginPath()), copy);

    // u8string gives char8_t units, and the loader takes a std::string, so the bytes are copied
    // over unchanged with no conversion to the system's code page.
    const std::u8string utf8 = copy.u8string();
    const std::string path(utf8.begin(), utf8.end());
    // Called directly because loadPlugin would return the entry points of the built path, not
    // those of this copy.
    const EntryPoints entry = loadEntryPoints(path);
    EXPECT_STREQ(entry.getPluginName(), "Brackwater Analog Clock DLL");
    // Windows keeps a loaded library's file; the folder is then left behind.
    fs::remove_all(folder, ignored);
}

// The fake engine is as strict as the real one: on a 64-bit host only a
// result with zeros above its 32 bits reaches the script, negative or not.
TEST(FakeEngineTest, ReadsResultsAsTheEngineDoes)
{
    // The low 32 bits are those of -9. Going through uintptr_t leaves zeros above them on a 64-bit
    // host, so the script gets -9 and not a pointer.
    const auto kZeroExtendedMinus9 = static_cast<std::intptr_t>(std::uintptr_t{0xFFFFFFF7});
    EXPECT_EQ(readScriptResult(kZeroExtendedMinus9).value, -9);
    EXPECT_FALSE(readScriptResult(kZeroExtendedMinus9).pointer);
    EXPECT_EQ(readScriptResult(112).value, 112);
    // Widening -9 itself puts ones in the high half on a 64-bit host, which reads as a pointer and
    // gives 0; a 32-bit host has no high half and gives -9.
    const ScriptValue signExtended = readScriptResult(-9);
    if constexpr (sizeof(std::intptr_t) > 4) {
        EXPECT_TRUE(signExtended.pointer);
        EXPECT_EQ(signExtended.value, 0);
    } else {
        EXPECT_FALSE(signExtended.pointer);
        EXPECT_EQ(signExtended.value, -9);
    }
}

} // namespace
} // namespace dialwork::testing
