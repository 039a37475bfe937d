// What every window of the program shows the same: its caption and size,
// where the portraits, name boxes and buttons go, and the buttons' captions.
#pragma once

#include "names_file.h"

#include <string_view>

namespace rosterly::layout {

inline constexpr std::u16string_view kWindowCaption = u"Rosterly For Halvercourt";
inline constexpr int kClientWidth = 406;
inline constexpr int kClientHeight = 399;

// A place in the window's client area, in pixels.
struct Place {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int kSlotsPerColumn = kSlotCount / 2;
inline constexpr int kPortraitSize = 30;
// A box is as high as the toolkit's one-line box for the window's font.
inline constexpr int kBoxWidth = 121;
// What the user may type into a box; a longer name from the file shows whole.
inline constexpr int kTypedLengthLimit = 20;

// Slots 1 to 8 down the left column, 9 to 16 down the right.
constexpr bool inLeftColumn(int slot)
{
    return slot <= kSlotsPerColumn;
}

// The slot's row in its column, from 1 at the top.
constexpr int rowOf(int slot)
{
    return inLeftColumn(slot) ? slot : slot - kSlotsPerColumn;
}

constexpr Place portraitPlace(int slot)
{
    return {inLeftColumn(slot) ? 8 : 208, 24 + 32 * (rowOf(slot) - 1), kPortraitSize,
            kPortraitSize};
}

// The box stands 8 pixels below its portrait's top, 2 right of its edge.
constexpr int boxLeft(int slot)
{
    return inLeftColumn(slot) ? 40 : 240;
}

constexpr int boxTop(int slot)
{
    return 32 * rowOf(slot);
}

struct Button {
    const char* name;
    std::u16string_view caption;
    Place place;
};

inline constexpr Button kSaveButton{"Salva", u"Save current names.", {16, 312, 121, 41}};
inline constexpr Button kRevertButton{"Annulla", u"Revert to original names.", {144, 312, 121, 41}};
inline constexpr Button kExitButton{"Button1", u"Exit", {272, 312, 121, 41}};
inline constexpr Button kAboutButton{"Button2", u"About...", {16, 360, 377, 25}};

} // namespace rosterly::layout
