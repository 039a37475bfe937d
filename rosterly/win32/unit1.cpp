#include "unit1.h"

#include "control_ids.h"
#include "resource.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <string>

TForm1* Form1 = nullptr;
std::array<HWND, 8> LeftNames{};
std::array<HWND, 8> RightNames{};

namespace {

using namespace rosterly::win32;

constexpr const wchar_t* kClassName = L"TForm1";
constexpr int kClientWidth = 406;
constexpr int kClientHeight = 399;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr int kSlotsPerColumn = 8;
constexpr int kTypedLengthLimit = 20;
constexpr int kBoxWidth = 121;
constexpr int kPortraitSize = 30;

HWND& boxElement(int slot)
{
    auto& column = slot <= kSlotsPerColumn ? LeftNames : RightNames;
    return column[static_cast<std::size_t>((slot - 1) % kSlotsPerColumn)];
}

std::wstring wide(std::u16string_view text)
{
    return {text.begin(), text.end()};
}

HMENU menuId(int id)
{
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

} // namespace

TForm1::~TForm1()
{
    for (HFONT font : m_narrowFonts)
        ::DeleteObject(font);
    if (m_font)
        ::DeleteObject(m_font);
    if (Form1 == this)
        Form1 = nullptr;
}

HWND TForm1::create(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(ROSTERLY_ICON));
    windowClass.hIconSm = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(ROSTERLY_ICON), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);

    // The client area is fixed; the frame around it is the system's.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT desktop{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
    const int left = desktop.left + (desktop.right - desktop.left - width) / 2;
    const int top = desktop.top + (desktop.bottom - desktop.top - height) / 2;

    Form1 = this;
    return ::CreateWindowExW(0, kClassName, wide(rosterly::kWindowCaption).c_str(), kStyle, left,
                             top, width, height, nullptr, nullptr, instance, this);
}

LRESULT CALLBACK TForm1::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->handle = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return ::DefWindowProcW(window, message, wParam, lParam);
    // No exception may cross the system's frames: whatever escapes a handler
    // is shown and the window carries on.
    try {
        return form->dispatch(message, wParam, lParam);
    } catch (const std::exception& failure) {
        form->show(rosterly::NamesEditor::loadFailure(failure));
        return message == WM_CREATE ? 0 : ::DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT TForm1::dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        createControls();
        try {
            FormCreate();
        } catch (const std::exception& failure) {
            show(rosterly::NamesEditor::loadFailure(failure));
        }
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case kSalvaId:
                SalvaClick();
                return 0;
            case kAnnullaId:
                AnnullaClick();
                return 0;
            case kButton1Id:
                Button1Click();
                return 0;
            case kButton2Id:
                Button2Click();
                return 0;
            default:
                break;
            }
        }
        break;
    case WM_SETCURSOR: {
        const auto* over = reinterpret_cast<HWND>(wParam);
        if (LOWORD(lParam) == HTCLIENT
            && (over == Salva || over == Annulla || over == Button1 || over == Button2)) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    }
    case WM_ACTIVATE:
        // As a dialog does: the control that had the keyboard gets it back
        // when the window is active again, after a message box for one.
        if (LOWORD(wParam) == WA_INACTIVE) {
            m_focus = ::GetFocus();
        } else {
            ::SetFocus(m_focus && ::IsChild(handle, m_focus) ? m_focus : Salva);
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
        // Around the portraits the window's own black shows.
        return reinterpret_cast<LRESULT>(::GetStockObject(BLACK_BRUSH));
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(handle, message, wParam, lParam);
}

void TForm1::createControls()
{
    m_font = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    // A one-line box is as high as the font's characters plus its sunken
    // border and margins: four border widths above and below.
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ previous = ::SelectObject(screen, m_font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(screen, &metrics);
    ::SelectObject(screen, previous);
    ::ReleaseDC(nullptr, screen);
    m_boxHeight = metrics.tmHeight + 8 * ::GetSystemMetrics(SM_CYBORDER);

    // Each portrait's bitmap resource is named as a screen reader names the
    // picture, so the static control's text is that name.
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(handle, GWLP_HINSTANCE));
    for (int slot = 1; slot <= rosterly::kSlotCount; ++slot) {
        const int row = (slot - 1) % kSlotsPerColumn;
        const std::wstring name = L"Portrait of suspect " + std::to_wstring(slot);
        images[static_cast<std::size_t>(slot - 1)]
            = ::CreateWindowExW(0, L"STATIC", name.c_str(), WS_CHILD | WS_VISIBLE | SS_BITMAP,
                                slot <= kSlotsPerColumn ? 8 : 208, 24 + 32 * row, kPortraitSize,
                                kPortraitSize, handle, menuId(imageId(slot)), instance, nullptr);
    }
    // Created in this order, so they come first in the tab order; the boxes
    // follow as FormCreate makes them.
    Salva = createButton(kSalvaId, L"Save current names.", 16, 312, 121, 41);
    Annulla = createButton(kAnnullaId, L"Revert to original names.", 144, 312, 121, 41);
    Button1 = createButton(kButton1Id, L"Exit", 272, 312, 121, 41);
    Button2 = createButton(kButton2Id, L"About...", 16, 360, 377, 25);
    LeftNames.fill(nullptr);
    RightNames.fill(nullptr);
}

HWND TForm1::createButton(int id, const wchar_t* caption, int left, int top, int width, int height)
{
    HWND button = ::CreateWindowExW(0, L"BUTTON", caption,
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, left, top,
                                    width, height, handle, menuId(id), nullptr, nullptr);
    ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(fittingFont(caption, width)),
                   FALSE);
    return button;
}

HFONT TForm1::fittingFont(const wchar_t* caption, int width)
{
    // Where another font stands in for MS Sans Serif and is wider, a long
    // caption would be cut at both ends: narrow its characters just enough.
    constexpr int kMargins = 8;
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ previous = ::SelectObject(screen, m_font);
    SIZE extent{};
    ::GetTextExtentPoint32W(screen, caption, static_cast<int>(std::wcslen(caption)), &extent);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(screen, &metrics);
    ::SelectObject(screen, previous);
    ::ReleaseDC(nullptr, screen);
    const int room = width - kMargins;
    if (extent.cx <= room)
        return m_font;
    LOGFONTW narrow{};
    ::GetObjectW(m_font, sizeof narrow, &narrow);
    narrow.lfWidth = std::max<LONG>(1, metrics.tmAveCharWidth * room / extent.cx);
    HFONT font = ::CreateFontIndirectW(&narrow);
    if (!font)
        return m_font;
    m_narrowFonts.push_back(font);
    return font;
}

void TForm1::FormCreate()
{
    m_editor.load(*this);
}

bool TForm1::hasBox(int slot) const
{
    return boxElement(slot) != nullptr;
}

void TForm1::makeBox(int slot)
{
    const int row = slot <= kSlotsPerColumn ? slot : slot - kSlotsPerColumn;
    const int left = slot <= kSlotsPerColumn ? 40 : 240;
    // Screen readers name a box after the static text just before it; this
    // one is never shown, since the portrait labels the box on screen.
    const std::wstring label = L"Suspect " + std::to_wstring(slot);
    HWND caption = ::CreateWindowExW(0, L"STATIC", label.c_str(), WS_CHILD | SS_LEFT, left,
                                     32 * row, kBoxWidth, m_boxHeight, handle,
                                     menuId(labelId(slot)), nullptr, nullptr);
    HWND box = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, left,
        32 * row, kBoxWidth, m_boxHeight, handle, menuId(nameBoxId(slot)), nullptr, nullptr);
    if (!caption || !box)
        throw std::runtime_error("The name box of suspect " + std::to_string(slot)
                                 + " could not be made");
    ::SendMessageW(caption, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    ::SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    // Typing stops at 20 characters; a longer name set by the program shows
    // whole, and the user can shorten it but not lengthen it.
    ::SendMessageW(box, EM_SETLIMITTEXT, kTypedLengthLimit, 0);
    boxElement(slot) = box;
}

std::u16string TForm1::boxText(int slot) const
{
    HWND box = boxElement(slot);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return {text.begin(), text.end()};
}

void TForm1::setBoxText(int slot, std::u16string_view text)
{
    ::SetWindowTextW(boxElement(slot), wide(text).c_str());
}

void TForm1::SalvaClick()
{
    show(m_editor.save(*this));
}

void TForm1::AnnullaClick()
{
    if (const auto notice = m_editor.revert(*this))
        show(*notice);
}

void TForm1::Button1Click()
{
    ::PostQuitMessage(1);
}

void TForm1::Button2Click()
{
    show(rosterly::NamesEditor::about());
}

void TForm1::show(const rosterly::Notice& notice)
{
    const UINT icon
        = notice.kind == rosterly::Notice::Kind::kError ? MB_ICONERROR : MB_ICONINFORMATION;
    ::MessageBoxW(handle, wide(notice.text).c_str(), wide(rosterly::kApplicationTitle).c_str(),
                  MB_OK | icon);
}
