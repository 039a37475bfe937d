#pragma once

namespace dialwork {

// Shows the plug-in's properties text to the editor's user and returns when
// it has been seen: a modal message box on Windows, standard error elsewhere.
void showPropertiesNotice(void* parentWindow, const char* text, const char* caption);

} // namespace dialwork
