#pragma once

#include "names_file.h"

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace rosterly {

// The name boxes of a window, by slot 1 to 16. A window implements this so
// that what its buttons do lives here, the same for every toolkit.
class NameBoxes {
public:
    virtual ~NameBoxes() = default;
    virtual bool hasBox(int slot) const = 0;
    // Creates the slot's box, empty, in its place and next in the tab order.
    virtual void makeBox(int slot) = 0;
    virtual std::u16string boxText(int slot) const = 0;
    // Shows the text whole, even when it is longer than typing allows.
    virtual void setBoxText(int slot, std::u16string_view text) = 0;
};

// What a window shows in a message box titled with the application's title.
struct Notice {
    enum class Kind { kInformation, kError };
    Kind kind;
    std::u16string text;
};

// The application's title: the About and error boxes' caption.
inline constexpr std::u16string_view kApplicationTitle = u"Rosterly";
inline constexpr std::u16string_view kWindowCaption = u"Rosterly For Halvercourt";

// Loading, saving and reverting the names shown in a window's boxes. Keeps
// the heading and each slot's marker, so that a save writes them back.
class NamesEditor {
public:
    NamesEditor();

    // Opens the chosen names file, skips the heading and for each slot reads
    // its line, then makes and fills its box; closes the file. Throws what
    // the reading throws, leaving the boxes made so far.
    void load(NameBoxes& boxes);

    // Writes the sixteen names to dat/names.dat, keeping the heading and the
    // markers and the file replaced as dat/names.bak. Refuses, writing
    // nothing, when a box is missing or a name has a character the file
    // cannot store or one that would break its lines. Never throws.
    Notice save(const NameBoxes& boxes);

    // Puts brackwater.dat's names in the boxes, making the missing ones, and
    // takes its heading and markers for the next save. On failure the boxes
    // stay as they were and the notice says why. Never throws.
    std::optional<Notice> revert(NameBoxes& boxes);

    static Notice about();

    // What the window shows for a failure while it was being made.
    static Notice loadFailure(const std::exception& error);

private:
    std::string m_heading;
    std::array<char, kSlotCount> m_markers{};
};

// The text of UTF-8 bytes as UTF-16; a malformed sequence shows as U+FFFD.
std::u16string fromUtf8(std::string_view bytes);

} // namespace rosterly
