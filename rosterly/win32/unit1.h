#pragma once

#include "names_editor.h"
#include "window_layout.h"

#include <windows.h>

#include <array>
#include <vector>

// The main window: the sixteen portraits, a name box beside each, and the
// buttons that save, revert, exit and tell what the program is. One window
// procedure; the controls are made in WM_CREATE, the boxes by FormCreate.
class TForm1 {
public:
    TForm1() = default;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;
    ~TForm1();

    // Registers the window class and creates the window, hidden and centred
    // on the screen; its creation runs FormCreate, and a names file that
    // cannot be read is reported in an error box before the window shows.
    HWND create(HINSTANCE instance);

    HWND handle = nullptr;
    HWND Salva = nullptr;
    HWND Annulla = nullptr;
    HWND Button1 = nullptr;
    HWND Button2 = nullptr;
    std::array<HWND, rosterly::kSlotCount> images{};

    // Reads the names file and creates, places and fills one box per slot,
    // each as soon as its line is read. Throws IoError or LineTooLong.
    void FormCreate();
    // Writes the sixteen names to dat\names.dat, or refuses and says why.
    void SalvaClick();
    // Puts brackwater.dat's names in the boxes, creating any that are missing.
    void AnnullaClick();
    // Destroys the window, which ends the program with exit status 1.
    void Button1Click();
    void Button2Click();

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    HWND createButton(int id, const rosterly::layout::Button& layout);
    HFONT fittingFont(const wchar_t* caption, int width);
    // Creates the slot's box, empty, in its place and last in the tab order.
    void makeBox(int slot);
    void show(const rosterly::Notice& notice);

    rosterly::NamesEditor m_editor;
    HFONT m_font = nullptr;
    std::vector<HFONT> m_narrowFonts; // for captions the window's font is too wide for
    int m_boxHeight = 0;
    HWND m_focus = nullptr; // the control with the keyboard while another window is active
    int m_exitCode = 0; // the program's, once the window is destroyed
};

extern TForm1* Form1;

// The name boxes by slot within their column: slots 1 to 8 on the left,
// 9 to 16 on the right. An element stays null while its slot has no box.
extern std::array<HWND, 8> LeftNames;
extern std::array<HWND, 8> RightNames;
