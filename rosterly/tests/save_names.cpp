// Starts as Rosterly does in the current folder (the game's): loads the
// names, prints the first one as its box shows it, then saves sixteen names
// made of the word given and prints what Save says. Exit status 0 when the
// save says it succeeded, 1 otherwise.
//
//     rosterly_save_names WORD
#include "names_editor.h"

#include <cstdio>
#include <string>

namespace {

// The text's ASCII characters; others as '?'.
std::string ascii(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t c : text)
        bytes.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rosterly_save_names WORD\n");
        return 2;
    }
    rosterly::NamesEditor editor;
    const rosterly::Loaded loaded = editor.load();
    std::printf("start shows: %s\n",
                loaded.names.empty() ? "nothing" : ascii(loaded.names.front()).c_str());
    std::fflush(stdout); // before a crash the save may be made to have
    rosterly::BoxNames boxes;
    for (std::size_t slot = 0; slot < boxes.size(); ++slot)
        boxes[slot] = std::u16string(argv[1], argv[1] + std::string(argv[1]).size()) + u" "
            + static_cast<char16_t>(u'a' + slot);
    const rosterly::Notice said = editor.save(boxes);
    std::printf("save says: %s\n", ascii(said.text).c_str());
    std::fflush(stdout);
    return said.kind == rosterly::Notice::Kind::kInformation ? 0 : 1;
}
