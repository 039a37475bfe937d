/*
 * Starts the program as a separate process in a chosen folder and works it from outside with
 * window messages. A Rosterly object launches it, and waitForWindow must come next, because it
 * finds the main window that control, click, text and close rely on. Both waitForWindow and click
 * go through answerBoxesWhile, a polling loop that reads and dismisses message boxes until the
 * caller's condition ends. A GameFolder should outlive the Rosterly running in it, so that the
 * process has ended before the folder is removed.
 */
#include "win32_driver.h"

#include "names_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace rosterly::testing {

std::wstring g_rosterlyProgram;

namespace {

// Generous: under an emulated 32-bit Wine a program's start takes about a
// minute. Only a failing test waits this long.
constexpr auto kPatience = std::chrono::seconds(240);
constexpr auto kPoll = std::chrono::milliseconds(20);

// Carries the wanted process and class into the EnumWindows callback, and the matches back out.
struct Search {
    DWORD processId;
    const wchar_t* className;
    std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && ::IsWindowVisible(window)
        && classOf(window) == search->className)
        search->found.push_back(window);
    // TRUE keeps the enumeration going, so later matches are found too.
    return TRUE;
}

// The process's visible top-level windows of the class.
std::vector<HWND> windowsOf(DWORD processId, const wchar_t* className)
{
    Search search{processId, className, {}};
    ::EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK collectChild(HWND window, LPARAM parameter)
{
    reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(window);
    return TRUE;
}

std::vector<HWND> childrenOf(HWND window)
{
    std::vector<HWND> children;
    ::EnumChildWindows(window, collectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

std::wstring sentText(HWND window)
{
    // GetWindowText cannot read a control's text in another process, but a sent WM_GETTEXT can.
    // The size passed includes the terminator and the count returned does not: for "OK" the length
    // is 2, the buffer 3, and the text is cut back to 2.
    const auto length = static_cast<std::size_t>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    const auto got
        = ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

// Whether the icon on screen is mostly red (the error icon) or blue (the
// information icon): the box's icon as a player sees it.
char iconColour(HWND icon)
{
    RECT place{};
    ::GetWindowRect(icon, &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    HDC screen = ::GetDC(nullptr);
    int red = 0;
    int blue = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A pixel that cannot be read comes back as CLR_INVALID, with all three parts 255, and
            // so counts as neither red nor blue.
            const COLORREF colour = ::GetPixel(screen, place.left + x, place.top + y);
            const int r = GetRValue(colour);
            const int g = GetGValue(colour);
            const int b = GetBValue(colour);
            red += r > 150 && g < 100 && b < 100 ? 1 : 0;
            blue += b > 150 && r < 120 ? 1 : 0;
        }
    }
    ::ReleaseDC(nullptr, screen);
    // A colour must have more than 20 pixels and outnumber the other; anything else, such as an
    // icon not painted yet, gives '?'.
    if (red > 20 && red > blue)
        return 'r';
    if (blue > 20 && blue > red)
        return 'b';
    return '?';
}

MessageBoxSeen readBox(HWND box)
{
    MessageBoxSeen seen;
    seen.title = windowText(box);
    HWND icon = nullptr;
    for (HWND child : childrenOf(box)) {
        const std::wstring kind = classOf(child);
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
        // The icon and the message are both Static controls. The icon is told by its SS_ICON
        // style, tested first, and the message by its control id.
        if (kind == L"Button")
            seen.buttons.push_back(sentText(child));
        else if (kind == L"Static" && (style & SS_TYPEMASK) == SS_ICON)
            icon = child;
        else if (kind == L"Static" && ::GetDlgCtrlID(child) == 0xffff)
            seen.text = sentText(child);
    }
    if (icon) {
        // Wait for the box to be painted.
        char colour = '?';
        // Looks again every 50 ms for up to 5 seconds. If the colour stays '?', both icon flags
        // stay false.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
             colour == '?' && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            colour = iconColour(icon);
        }
        seen.errorIcon = colour == 'r';
        seen.informationIcon = colour == 'b';
    }
    return seen;
}

std::filesystem::path scratchRoot()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, buffer);
    return std::filesystem::path(buffer);
}

} // namespace

std::wstring classOf(HWND window)
{
    // Zeroed, so a failed call gives an empty name, which matches no class searched for.
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

std::wstring windowText(HWND window)
{
    return sentText(window);
}

RECT placeOf(HWND control)
{
    // The two corners are mapped from the screen to the parent's client area, then the last two
    // fields are turned into sizes: corners (16, 312) and (137, 353) give {16, 312, 121, 41}.
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return {place.left, place.top, place.right - place.left, place.bottom - place.top};
}

std::wstring shown(const std::string& bytes)
{
    const std::u16string text = boxText(bytes);
    return {text.begin(), text.end()};
}

GameFolder::GameFolder()
{
    // The process id keeps concurrent runs apart and the counter separates folders within one run.
    // A name left over from an earlier run is skipped by trying the next number; other errors
    // throw, as retrying could go on forever.
    static int count = 0;
    for (;;) {
        m_path = scratchRoot()
            / (L"rosterly-game-" + std::to_wstring(::GetCurrentProcessId()) + L"-"
               + std::to_wstring(++count));
        if (::CreateDirectoryW(m_path.c_str(), nullptr))
            return;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot make a game folder");
    }
}

GameFolder::~GameFolder()
{
    // Windows refuses to delete a read-only file, so the attributes are reset before the removal.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
        ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(m_path, ignored);
}

void GameFolder::write(const std::filesystem::path& relative, const std::string& bytes) const
{
    std::ofstream out(m_path / relative, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a write error that the stream's destructor would swallow.
    if (!out.flush())
        throw std::runtime_error("cannot write " + relative.string());
}

std::string GameFolder::read(const std::filesystem::path& relative) const
{
    std::ifstream in(m_path / relative, std::ios::binary);
    // A file that cannot be opened gives this marker, so a comparison fails with a readable
    // message.
    if (!in)
        return "(missing)";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool GameFolder::exists(const std::filesystem::path& relative) const
{
    return std::filesystem::exists(m_path / relative);
}

std::vector<std::string> GameFolder::list(const std::filesystem::path& relative) const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path / relative))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Rosterly::Rosterly(const std::filesystem::path& folder)
{
    // CreateProcessW may modify its command line, so it needs a writable buffer. The quotes keep a
    // path with spaces as one argument.
    std::wstring commandLine = L"\"" + g_rosterlyProgram + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(g_rosterlyProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                          nullptr, folder.c_str(), &startup, &m_process))
        throw std::runtime_error("cannot start rosterly.exe: error "
                                 + std::to_string(::GetLastError()));
}

Rosterly::~Rosterly()
{
    // A zero wait only asks whether the process still runs. TerminateProcess returns before the
    // process is gone, hence the second wait.
    if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(m_process.hProcess, 99);
        ::WaitForSingleObject(m_process.hProcess, 10000);
    }
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
}

std::vector<MessageBoxSeen> Rosterly::answerBoxesWhile(const std::function<bool()>& busy)
{
    std::vector<MessageBoxSeen> seen;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
        // #32770 is the window class of system dialogs, message boxes among them. Boxes are looked
        // for before busy() is asked, so one already open is answered first.
        const auto boxes = windowsOf(m_process.dwProcessId, L"#32770");
        if (!boxes.empty()) {
            HWND box = boxes.front();
            seen.push_back(readBox(box));
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // Waits for the box to go, or the next round would read the same one again.
            while (::IsWindow(box) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(kPoll);
            continue;
        }
        if (!busy())
            return seen;
        // A process that has ended opens no more boxes, so waiting on would be pointless.
        if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0)
            return seen;
        std::this_thread::sleep_for(kPoll);
    }
    ADD_FAILURE() << "rosterly.exe did not finish within " << kPatience.count() << " s";
    return seen;
}

std::vector<MessageBoxSeen> Rosterly::waitForWindow()
{
    auto seen = answerBoxesWhile([this] {
        const auto windows = windowsOf(m_process.dwProcessId, L"TForm1");
        // The condition also stores the window it finds, so m_window is set as soon as the wait
        // ends.
        m_window = windows.empty() ? nullptr : windows.front();
        return m_window == nullptr;
    });
    if (!m_window)
        throw std::runtime_error("the window of rosterly.exe did not appear");
    return seen;
}

std::vector<MessageBoxSeen> Rosterly::click(int buttonId)
{
    HWND button = control(buttonId);
    std::atomic<bool> done{false};
    // SendMessage returns only when the button's handler does, and an open message box holds that
    // up. The click therefore gets its own thread while this one answers the boxes.
    std::thread clicking([button, &done] {
        ::SendMessageW(button, BM_CLICK, 0, 0);
        done = true;
    });
    auto seen = answerBoxesWhile([&done] { return !done; });
    clicking.join();
    return seen;
}

std::wstring Rosterly::text(int id) const
{
    return sentText(control(id));
}

void Rosterly::setText(int id, const std::wstring& text)
{
    ::SendMessageW(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Rosterly::type(int id, const std::wstring& characters)
{
    // WM_CHAR goes through the control's own key handling, so its limit on typed text applies,
    // which WM_SETTEXT bypasses.
    for (const wchar_t character : characters)
        ::SendMessageW(control(id), WM_CHAR, character, 1);
}

// Posted rather than sent, so it returns without waiting for the window to close; exitCode() does
// the waiting.
void Rosterly::close()
{
    ::PostMessageW(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

DWORD Rosterly::exitCode()
{
    // Stays the result if the process has not ended within kPatience.
    DWORD code = 259;
    if (::WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(kPatience.count() * 1000))
        == WAIT_OBJECT_0)
        ::GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

} // namespace rosterly::testing
