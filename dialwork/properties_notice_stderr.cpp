/*
 * Prints the caption, then the text, to standard error without waiting for the user.
 */
#include "properties_notice.h"

#include <cstdio>

namespace dialwork {

void showPropertiesNotice(void* /*parentWindow*/, const char* text, const char* caption)
{
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    std::fflush(stderr);
}

} // namespace dialwork
