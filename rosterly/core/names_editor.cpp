#include "names_editor.h"

#include "io_error.h"
#include "names_writer.h"
#include "windows_1252.h"

#include <new>

namespace rosterly {

namespace {

Notice error(std::u16string text)
{
    return {Notice::Kind::kError, withFullStop(std::move(text))};
}

std::u16string number(int value)
{
    return fromUtf8(std::to_string(value));
}

std::u16string shown(const std::filesystem::path& file)
{
    return fromUtf8(displayName(file));
}

// The exception's text; running out of memory says so in words.
std::u16string describe(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return u"There is not enough memory";
    return fromUtf8(failure.what());
}

} // namespace

NamesEditor::NamesEditor()
{
    m_markers.fill('*');
}

void NamesEditor::load(NameBoxes& boxes)
{
    NamesReader reader;
    reader.open();
    m_heading = reader.nextLine();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const std::string line = reader.nextLine();
        m_markers[static_cast<std::size_t>(slot - 1)] = slotMarker(line);
        boxes.makeBox(slot);
        boxes.setBoxText(slot, decodeWindows1252(slotName(line)));
    }
    reader.close();
}

Notice NamesEditor::save(const NameBoxes& boxes)
{
    try {
        int made = 0;
        for (int slot = 1; slot <= kSlotCount; ++slot)
            made += boxes.hasBox(slot) ? 1 : 0;
        if (made < kSlotCount)
            return error(
                u"Only " + number(made) + u" of the " + number(kSlotCount)
                + u" names were loaded, so saving would lose the others. Nothing was saved.");
        std::array<std::string, kSlotCount> names;
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            const std::u16string text = boxes.boxText(slot);
            const auto bytes = encodeWindows1252(text);
            if (!bytes)
                return error(u"The name of suspect " + number(slot) + u" holds \u201c"
                             + firstUnencodable(text)
                             + u"\u201d, a character the game's names file cannot store. Nothing "
                               u"was saved.");
            if (!fitsOnALine(*bytes))
                return error(
                    u"The name of suspect " + number(slot)
                    + u" holds a carriage return or Ctrl-Z character, which would break the names "
                      u"file. Nothing was saved.");
            names[static_cast<std::size_t>(slot - 1)] = *bytes;
        }
        replaceFile(kSavedNamesFile, formatNamesFile(m_heading, m_markers, names),
                    kBackupNamesFile);
        return {Notice::Kind::kInformation,
                u"The names were saved to " + shown(kSavedNamesFile) + u"."};
    } catch (const std::exception& failure) {
        return error(u"The names were not saved to " + shown(kSavedNamesFile) + u": "
                     + describe(failure));
    }
}

std::optional<Notice> NamesEditor::revert(NameBoxes& boxes)
{
    try {
        const NamesFile original = readNamesFile(kOriginalNamesFile);
        std::array<std::u16string, kSlotCount> names;
        for (std::size_t i = 0; i < kSlotCount; ++i)
            names[i] = decodeWindows1252(slotName(original.lines[i]));
        m_heading = original.heading;
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            const auto i = static_cast<std::size_t>(slot - 1);
            m_markers[i] = slotMarker(original.lines[i]);
            if (!boxes.hasBox(slot))
                boxes.makeBox(slot);
            boxes.setBoxText(slot, names[i]);
        }
        return std::nullopt;
    } catch (const std::exception& failure) {
        return error(u"The original names could not be read from " + shown(kOriginalNamesFile)
                     + u": " + describe(failure));
    }
}

Notice NamesEditor::about()
{
    return {Notice::Kind::kInformation,
            u"Rosterly shows the sixteen suspects of Halvercourt, each portrait with the name the "
            u"game gives "
            u"them, and lets you rename them.\n\n\u201cSave current names.\u201d writes the names "
            u"in the boxes to "
                + shown(kSavedNamesFile)
                + u", which the game then uses, and keeps the names it held before in "
                + shown(kBackupNamesFile)
                + u". \u201cRevert to original names.\u201d puts the game's own names back in the "
                  u"boxes; save to "
                  u"keep them. \u201cExit\u201d leaves without saving."};
}

Notice NamesEditor::loadFailure(const std::exception& failure)
{
    return error(describe(failure));
}

std::u16string fromUtf8(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80 ? 1
            : lead >= 0xf0                     ? 4
            : lead >= 0xe0                     ? 3
            : lead >= 0xc0                     ? 2
                                               : 0;
        char32_t code = length == 1 ? lead
            : length == 2           ? lead & 0x1fu
            : length == 3           ? lead & 0x0fu
                                    : lead & 0x07u;
        bool valid = length != 0 && i + length <= bytes.size() && lead <= 0xf4;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xc0u) == 0x80u;
            code = (code << 6) | (next & 0x3fu);
        }
        static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
        if (valid)
            valid
                = code >= kSmallest[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (!valid) {
            text.push_back(u'\ufffd');
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            text.push_back(static_cast<char16_t>(0xd800 + ((code - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xdc00 + ((code - 0x10000) & 0x3ffu)));
        } else {
            text.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return text;
}

} // namespace rosterly
