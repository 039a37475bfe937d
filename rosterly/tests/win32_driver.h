// Drives the real rosterly.exe from another process through Win32 messages,
// as the tests of the Windows program do: starts it in a scratch game
// folder, finds its windows, reads and sets the boxes' texts, clicks buttons,
// reads and answers its message boxes, and reads its exit code.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rosterly::testing {

// The path of the rosterly.exe under test (the tests' first argument).
extern std::wstring g_rosterlyProgram;

// A fresh folder for one game, removed with everything in it at the end.
class GameFolder {
public:
    GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;
    ~GameFolder();

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const
    {
        return m_path / relative;
    }
    void write(const std::filesystem::path& relative, const std::string& bytes) const;
    std::string read(const std::filesystem::path& relative) const;
    bool exists(const std::filesystem::path& relative) const;
    // The names in a folder of the game, sorted.
    std::vector<std::string> list(const std::filesystem::path& relative) const;

private:
    std::filesystem::path m_path;
};

// What a message box of the program showed.
struct MessageBoxSeen {
    std::wstring title;
    std::wstring text;
    bool errorIcon = false;
    bool informationIcon = false;
    std::vector<std::wstring> buttons;
};

// A running rosterly.exe; ended when the object goes, if still running.
class Rosterly {
public:
    explicit Rosterly(const std::filesystem::path& folder);
    Rosterly(const Rosterly&) = delete;
    Rosterly& operator=(const Rosterly&) = delete;
    ~Rosterly();

    // Waits for the main window, answering with OK every message box that
    // comes first; returns those boxes.
    std::vector<MessageBoxSeen> waitForWindow();
    HWND window() const { return m_window; }
    HWND control(int id) const { return ::GetDlgItem(m_window, id); }

    // Clicks the button and answers every message box its handler opens,
    // returning them in order, once the handler is done.
    std::vector<MessageBoxSeen> click(int buttonId);
    // The text of a control, and setting it as typing a whole text would.
    std::wstring text(int id) const;
    void setText(int id, const std::wstring& text);
    // Types the characters into the control, one WM_CHAR each.
    void type(int id, const std::wstring& characters);

    // Closes the window as its title bar's close button does.
    void close();
    // Waits for the program to end and returns its exit code.
    DWORD exitCode();
    DWORD processId() const { return m_process.dwProcessId; }

private:
    std::vector<MessageBoxSeen> answerBoxesWhile(const std::function<bool()>& busy);

    PROCESS_INFORMATION m_process{};
    HWND m_window = nullptr;
};

// The window's client-area rectangle of a control: left, top, width, height.
RECT placeOf(HWND control);
std::wstring classOf(HWND window);
std::wstring windowText(HWND window);

// A name's bytes as the program shows them in a box.
std::wstring shown(const std::string& bytes);

} // namespace rosterly::testing
