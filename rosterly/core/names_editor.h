#pragma once

#include "names_file.h"

#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rosterly {

// What a window shows in a message box titled with the application's title.
struct Notice {
    enum class Kind { kInformation, kError };
    Kind kind;
    std::u16string text;
};

// The application's title: the About and error boxes' caption.
inline constexpr std::u16string_view kApplicationTitle = u"Rosterly";

// A name for each slot, from slot 1.
using SlotNames = std::array<std::u16string, kSlotCount>;
// What a window's boxes hold, by slot; nothing where a slot has no box.
using BoxNames = std::array<std::optional<std::u16string>, kSlotCount>;

// What loading gave: the names of the slots read, from slot 1, and what
// stopped the reading early, if anything. The slots after the names read
// got no box.
struct Loaded {
    std::vector<std::u16string> names;
    std::optional<Notice> failure;
};

// Loading, saving and reverting the names a window shows. Keeps the heading
// and each slot's marker, so that a save writes them back. Windows hand it
// the boxes' texts and put back what it gives; it knows no toolkit.
class NamesEditor {
public:
    NamesEditor();

    // Loading one slot at a time, so that a window can make each box as soon
    // as its line is read. startLoading first puts dat/names.dat back where
    // a save cut short left it missing (the next save says so), then opens
    // the chosen names file and skips its heading; nextName reads the next
    // slot's line (from slot 1) and gives its name as the box shows it;
    // finishLoading closes the file. Each throws what the reading throws
    // (IoError, LineTooLong), having closed the file, and nothing is read
    // after that.
    void startLoading();
    std::u16string nextName();
    void finishLoading();

    // All of the above in one: the names read until the end or a failure.
    Loaded load();

    // Writes the sixteen names to dat/names.dat, keeping the heading and the
    // markers and the file replaced as dat/names.bak. A box holding the text
    // it was given is written as the bytes that text came from, whatever
    // they are. Refuses, writing
    // nothing, when a slot has no box or a name has a character the file
    // cannot store or one that would break its lines. Never throws.
    Notice save(const BoxNames& names);

    // brackwater.dat's names, for every slot, whose heading and markers the
    // next save takes; or, when it cannot be read, the notice that says why
    // (and the heading and markers stay). Never throws.
    std::variant<SlotNames, Notice> revert();

    static Notice about();

    // What the window shows for a failure while it was being made.
    static Notice loadFailure(const std::exception& error);

private:
    // Runs a step of the reading; on failure closes the file and rethrows.
    template <class Reading>
    void closingOnFailure(Reading reading);
    // The slot's name as a box shows it, remembering its bytes.
    std::u16string handOver(std::size_t slot, std::string bytes);

    std::string m_heading;
    std::array<char, kSlotCount> m_markers{};
    // Each slot's name as read or saved, and the text a box was given for
    // it: a box still holding that text is saved as those bytes.
    std::array<std::optional<std::string>, kSlotCount> m_bytes;
    std::array<std::u16string, kSlotCount> m_shown;
    NamesReader m_reader;
    int m_nextSlot = 0;
    // The leftover a start put back in dat/names.dat's place, which the
    // next save's message names; empty if none.
    std::filesystem::path m_restoredAtStart;
};

// How a box shows U+0000, which no Windows box can hold: "␀".
inline constexpr char16_t kNulShown = u'\u2400';

// A name's Windows-1252 bytes as a box shows them.
std::u16string boxText(std::string_view bytes);

// The text of UTF-8 bytes as UTF-16; a malformed sequence shows as U+FFFD.
std::u16string fromUtf8(std::string_view bytes);

} // namespace rosterly
