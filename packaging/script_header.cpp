// Writes the script header the plug-in hands the AGS editor, byte for byte,
// to the file named on the command line: the kits carry it for reference.
#include <cstdio>

#include "plugin.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fputs(dialwork::kScriptHeader, file) >= 0;
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
