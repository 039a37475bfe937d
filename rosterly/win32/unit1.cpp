#include "unit1.h"

#include "control_ids.h"
#include "resource.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <variant>

TForm1* Form1 = nullptr;
std::array<HWND, 8> LeftNames{};
std::array<HWND, 8> RightNames{};

namespace {

using namespace rosterly::win32;

using rosterly::kSlotCount;
using namespace rosterly::layout;

constexpr const wchar_t* kClassName = L"TForm1";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

HWND& boxElement(int slot)
{
    auto& column = inLeftColumn(slot) ? LeftNames : RightNames;
    return column[static_cast<std::size_t>(rowOf(slot) - 1)];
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
    // The controls go with the window; only then may their fonts go.
    if (handle)
        ::DestroyWindow(handle);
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
    return ::CreateWindowExW(0, kClassName, wide(kWindowCaption).c_str(), kStyle, left, top, width,
                             height, nullptr, nullptr, instance, this);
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
    if (message == WM_NCDESTROY) {
        // The last message: nothing may reach the object through the window after it.
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->handle = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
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
        ::PostQuitMessage(m_exitCode);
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
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const Place place = portraitPlace(slot);
        const std::wstring name = L"Portrait of suspect " + std::to_wstring(slot);
        images[static_cast<std::size_t>(slot - 1)] = ::CreateWindowExW(
            0, L"STATIC", name.c_str(), WS_CHILD | WS_VISIBLE | SS_BITMAP, place.left, place.top,
            place.width, place.height, handle, menuId(imageId(slot)), instance, nullptr);
    }
    // Created in this order, so they come first in the tab order; the boxes
    // follow as FormCreate makes them.
    Salva = createButton(kSalvaId, kSaveButton);
    Annulla = createButton(kAnnullaId, kRevertButton);
    Button1 = createButton(kButton1Id, kExitButton);
    Button2 = createButton(kButton2Id, kAboutButton);
    LeftNames.fill(nullptr);
    RightNames.fill(nullptr);
}

HWND TForm1::createButton(int id, const Button& layout)
{
    const std::wstring caption = wide(layout.caption);
    const Place& place = layout.place;
    HWND button = ::CreateWindowExW(
        0, L"BUTTON", caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
        place.left, place.top, place.width, place.height, handle, menuId(id), nullptr, nullptr);
    ::SendMessageW(button, WM_SETFONT,
                   reinterpret_cast<WPARAM>(fittingFont(caption.c_str(), place.width)), FALSE);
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
    m_editor.startLoading();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const std::u16string name = m_editor.nextName();
        makeBox(slot);
        ::SetWindowTextW(boxElement(slot), wide(name).c_str());
    }
    m_editor.finishLoading();
}

void TForm1::makeBox(int slot)
{
    const int left = boxLeft(slot);
    const int top = boxTop(slot);
    // Screen readers name a box after the static text just before it; this
    // one is never shown, since the portrait labels the box on screen.
    const std::wstring label = L"Suspect " + std::to_wstring(slot);
    HWND caption
        = ::CreateWindowExW(0, L"STATIC", label.c_str(), WS_CHILD | SS_LEFT, left, top, kBoxWidth,
                            m_boxHeight, handle, menuId(labelId(slot)), nullptr, nullptr);
    HWND box = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, left,
        top, kBoxWidth, m_boxHeight, handle, menuId(nameBoxId(slot)), nullptr, nullptr);
    if (!caption || !box)
        throw std::runtime_error("The name box of suspect " + std::to_string(slot)
                                 + " could not be made");
    ::SendMessageW(caption, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    ::SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    // Typing stops at the limit; a longer name set by the program shows
    // whole, and the user can shorten it but not lengthen it.
    ::SendMessageW(box, EM_SETLIMITTEXT, kTypedLengthLimit, 0);
    boxElement(slot) = box;
}

void TForm1::SalvaClick()
{
    rosterly::BoxNames names;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        HWND box = boxElement(slot);
        if (!box)
            continue;
        std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(box)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            ::GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
        names[static_cast<std::size_t>(slot - 1)] = std::u16string(text.begin(), text.end());
    }
    show(m_editor.save(names));
}

void TForm1::AnnullaClick()
{
    const auto reverted = m_editor.revert();
    if (const auto* failure = std::get_if<rosterly::Notice>(&reverted)) {
        show(*failure);
        return;
    }
    const auto& names = std::get<rosterly::SlotNames>(reverted);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!boxElement(slot))
            makeBox(slot);
        ::SetWindowTextW(boxElement(slot), wide(names[static_cast<std::size_t>(slot - 1)]).c_str());
    }
}

void TForm1::Button1Click()
{
    m_exitCode = 1;
    ::DestroyWindow(handle);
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
