/*
 * Blocks in an information box owned by parentWindow until the user dismisses it.
 */
#include "properties_notice.h"

#include <windows.h>

namespace dialwork {

void showPropertiesNotice(void* parentWindow, const char* text, const char* caption)
{
    MessageBoxA(static_cast<HWND>(parentWindow), text, caption, MB_OK | MB_ICONINFORMATION);
}

} // namespace dialwork
