/*
 * Holds the names between the files and the boxes: loads them slot by slot or all at once, saves
 * the boxes' texts, and reads the originals back. Each slot remembers the text it gave its box and
 * the bytes that text came from; save compares the box with the text to decide whether the bytes
 * can be written unchanged. The order of the single steps is startLoading, nextName once for each
 * slot, finishLoading. load, save and revert turn standard exceptions into notices, while the
 * single steps let them through.
 */
#include "names_editor.h"

#include "io_error.h"
#include "names_writer.h"
#include "version.h"
#include "window_layout.h"
#include "windows_1252.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <utility>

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
    // what() of a bad_alloc is only a technical text that depends on the library.
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return u"There is not enough memory";
    return fromUtf8(failure.what());
}

// The text with each {field} replaced by its value.
std::u16string fillIn(std::u16string_view text,
                      std::initializer_list<std::pair<std::u16string_view, std::u16string>> fields)
{
    // The search goes on behind the value just put in, so a value that holds its own field's text
    // cannot be replaced again without end. The braces are part of the field, which keeps {save}
    // from matching inside {saved}.
    std::u16string filled(text);
    for (const auto& [field, value] : fields)
        for (auto at = filled.find(field); at != std::u16string::npos;
             at = filled.find(field, at + value.size()))
            filled.replace(at, field.size(), value);
    return filled;
}

// Why a save refuses, writing nothing.
// clang-format off
constexpr std::u16string_view kNoneLoaded = u"No names were loaded, so saving would lose them all. Nothing was saved.";
constexpr std::u16string_view kOneLoaded = u"Only {loaded} of the {slots} names was loaded, so saving would lose the others. Nothing was saved.";
constexpr std::u16string_view kSomeLoaded = u"Only {loaded} of the {slots} names were loaded, so saving would lose the others. Nothing was saved.";
constexpr std::u16string_view kUnstorable = u"The name of suspect {slot} holds \u201c{character}\u201d, a character the game's names file cannot store. Nothing was saved.";
constexpr std::u16string_view kLineBreaking = u"The name of suspect {slot} holds a carriage return or Ctrl-Z character, which would break the names file. Nothing was saved.";
// What a save says when it found the names last saved only in what a save cut short left.
constexpr std::u16string_view kRestored = u" A save cut short had left {saved} missing; the names it held were found in {leftover} and are now in {backup}.";
// clang-format on

} // namespace

NamesEditor::NamesEditor()
{
    // A slot whose line has not been read keeps this marker.
    m_markers.fill('*');
}

// Runs one reading step. On any exception it ends the loading, so that a further nextName is
// refused, closes the reader and passes the first exception on.
template <class Reading>
void NamesEditor::closingOnFailure(Reading reading)
{
    try {
        reading();
    } catch (...) {
        // Nothing is read after a failure; the file must not stay held,
        // where Windows would refuse to replace it.
        m_nextSlot = 0;
        try {
            m_reader.close();
        } catch (...) { // NOLINT(bugprone-empty-catch): the reading's failure is the one to report
        }
        // Rethrows the reading's exception, even when closing failed as well.
        throw;
    }
}

std::u16string NamesEditor::handOver(std::size_t slot, std::string bytes)
{
    // The text is made before the bytes are moved away. Both are stored together, because save
    // relies on the one being the other's decoded form.
    m_shown[slot] = boxText(bytes);
    m_bytes[slot] = std::move(bytes);
    return m_shown[slot];
}

void NamesEditor::startLoading()
{
    m_nextSlot = 0;
    // Done before the file is opened, since it may put that file back. The path it returns is kept
    // for the next successful save to mention; an empty one does not wipe out an earlier find.
    const auto restored = restoreCutShort(kSavedNamesFile, kBackupNamesFile);
    if (!restored.empty())
        m_restoredAtStart = restored;
    closingOnFailure([this] {
        m_reader.open();
        // The heading is the file's first line and must be taken before slot 1. It is kept because
        // save writes it back.
        m_heading = m_reader.nextLine();
    });
    m_nextSlot = 1;
}

std::u16string NamesEditor::nextName()
{
    // 0 means no loading is under way. After the last slot m_nextSlot is kSlotCount + 1, so one
    // call too many throws as well.
    if (m_nextSlot < 1 || m_nextSlot > kSlotCount)
        throw std::logic_error("nextName without a slot left to load");
    const auto slot = static_cast<std::size_t>(m_nextSlot - 1);
    std::string line;
    closingOnFailure([&] { line = m_reader.nextLine(); });
    m_markers[slot] = slotMarker(line);
    ++m_nextSlot;
    return handOver(slot, std::string(slotName(line)));
}

void NamesEditor::finishLoading()
{
    m_nextSlot = 0;
    m_reader.close();
}

// A failure does not discard the names already read: if the line of slot 4 cannot be read, the
// result holds three names and the failure.
Loaded NamesEditor::load()
{
    Loaded loaded;
    try {
        startLoading();
        for (int slot = 1; slot <= kSlotCount; ++slot)
            loaded.names.push_back(nextName());
        finishLoading();
    } catch (const std::exception& failure) {
        loaded.failure = loadFailure(failure);
    }
    return loaded;
}

// Refusals come first: every name is checked and encoded before the file is touched, and what the
// slots remember changes only once the new file is in place. A refused or failed save can
// therefore be tried again with the same boxes.
Notice NamesEditor::save(const BoxNames& boxes)
{
    try {
        const auto made = static_cast<int>(std::count_if(
            boxes.begin(), boxes.end(), [](const auto& name) { return name.has_value(); }));
        if (made == 0)
            return error(std::u16string(kNoneLoaded));
        // With 3 boxes filled the notice begins "Only 3 of the", followed by the slot count; a
        // single one takes the text with "was".
        if (made < kSlotCount)
            return error(fillIn(made == 1 ? kOneLoaded : kSomeLoaded,
                                {{u"{loaded}", number(made)}, {u"{slots}", number(kSlotCount)}}));
        std::array<std::string, kSlotCount> names;
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            const auto i = static_cast<std::size_t>(slot - 1);
            const std::u16string& text = *boxes[i];
            // An untouched box skips both the encoding and the line check. Its text may not lead
            // back to the bytes, since boxText shows a NUL as another character, so a name read
            // with a NUL is written back with it.
            if (m_bytes[i] && text == m_shown[i]) {
                names[i] = *m_bytes[i]; // untouched: whatever it holds
                continue;
            }
            // Empty when a character has no Windows-1252 byte; the notice then names the first
            // such character.
            const auto bytes = encodeWindows1252(text);
            if (!bytes)
                return error(
                    fillIn(kUnstorable,
                           {{u"{slot}", number(slot)}, {u"{character}", firstUnencodable(text)}}));
            if (!fitsOnALine(*bytes))
                return error(fillIn(kLineBreaking, {{u"{slot}", number(slot)}}));
            names[i] = *bytes;
        }
        SaveReport report;
        std::u16string unconfirmed;
        try {
            // Any exception other than NotMadePermanent goes to the outer handler and is reported
            // as names not saved.
            report = replaceFile(kSavedNamesFile, formatNamesFile(m_heading, m_markers, names),
                                 kBackupNamesFile);
        } catch (const NotMadePermanent& failure) {
            // In place all the same: the boxes now hold what the file holds.
            report = failure.report();
            unconfirmed = describe(failure);
        }
        // The saved texts become the new reference, so a box left alone until the next save counts
        // as untouched. The names can be moved from here because the file's content has already
        // been built.
        for (std::size_t i = 0; i < kSlotCount; ++i) {
            m_shown[i] = *boxes[i];
            m_bytes[i] = std::move(names[i]);
        }
        std::u16string text = u"The names were saved to " + shown(kSavedNamesFile);
        text += unconfirmed.empty()
            ? u"."
            : u", but " + unconfirmed + u"; they may not survive a power cut.";
        // Put back at start or by this save: either way they are the backup now.
        const auto restored = report.restoredFrom.empty() ? m_restoredAtStart : report.restoredFrom;
        m_restoredAtStart.clear();
        if (!restored.empty())
            text += fillIn(kRestored,
                           {{u"{saved}", shown(kSavedNamesFile)},
                            {u"{leftover}", shown(restored)},
                            {u"{backup}", shown(kBackupNamesFile)}});
        // Reported as an error although the names are in the file, because their permanence was
        // not confirmed.
        if (!unconfirmed.empty())
            return error(std::move(text));
        return {Notice::Kind::kInformation, text};
    } catch (const std::exception& failure) {
        return error(u"The names were not saved to " + shown(kSavedNamesFile) + u": "
                     + describe(failure));
    }
}

// Changes only what is held in memory; the saved file stays as it is until the next save. The
// originals are read in full before any slot changes, so an unreadable file leaves the slots
// alone.
std::variant<SlotNames, Notice> NamesEditor::revert()
{
    try {
        const NamesFile original = readNamesFile(kOriginalNamesFile);
        SlotNames names;
        // Going through handOver makes the original bytes the remembered ones, so a save straight
        // after a revert writes them unchanged.
        for (std::size_t i = 0; i < kSlotCount; ++i)
            names[i] = handOver(i, std::string(slotName(original.lines[i])));
        m_heading = original.heading;
        for (std::size_t i = 0; i < kSlotCount; ++i)
            m_markers[i] = slotMarker(original.lines[i]);
        return names;
    } catch (const std::exception& failure) {
        return error(u"The original names could not be read from " + shown(kOriginalNamesFile)
                     + u": " + describe(failure));
    }
}

// The button captions come from the layout and the file names from the constants, so the text
// follows a change to either.
Notice NamesEditor::about()
{
    // clang-format off
    static constexpr std::u16string_view kText =
        u"Rosterly {version}\n"
        u"\n"
        u"Rosterly shows the sixteen suspects of Halvercourt, each portrait with the name the game gives them, and lets you rename them.\n"
        u"\n"
        u"\u201c{save}\u201d writes the names in the boxes to {saved}, which the game then uses, and keeps the names it held before in {backup}. "
        u"\u201c{revert}\u201d puts the game's own names back in the boxes; save to keep them. "
        u"\u201c{exit}\u201d leaves without saving.";
    // clang-format on
    return {Notice::Kind::kInformation,
            fillIn(kText,
                   {{u"{version}", fromUtf8(ROSTERLY_VERSION)},
                    {u"{save}", std::u16string(layout::kSaveButton.caption)},
                    {u"{saved}", shown(kSavedNamesFile)},
                    {u"{backup}", shown(kBackupNamesFile)},
                    {u"{revert}", std::u16string(layout::kRevertButton.caption)},
                    {u"{exit}", std::u16string(layout::kExitButton.caption)}})};
}

Notice NamesEditor::loadFailure(const std::exception& failure)
{
    // Unlike the notices of save and revert, this one has no words in front, so the exception's
    // text must make sense alone.
    return error(describe(failure));
}

std::u16string boxText(std::string_view bytes)
{
    std::u16string text = decodeWindows1252(bytes);
    // One character for one, so the text keeps its length.
    std::replace(text.begin(), text.end(), u'\0', kNulShown);
    return text;
}

// Decodes strictly and never fails: a byte that does not begin a valid sequence becomes U+FFFD and
// decoding resumes at the very next byte. A broken sequence therefore costs one mark for each byte
// that cannot be used, and the valid text after it survives.
std::u16string fromUtf8(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the sequence's length. 0 marks 0x80 to 0xbf, which can only continue
        // a sequence.
        const std::size_t length = lead < 0x80 ? 1
            : lead >= 0xf0                     ? 4
            : lead >= 0xe0                     ? 3
            : lead >= 0xc0                     ? 2
                                               : 0;
        // Keeps the lead byte's payload bits. For C3 A9 that is 3, and the loop below makes it (3
        // << 6) | 0x29 = 0xE9.
        char32_t code = length == 1 ? lead
            : length == 2           ? lead & 0x1fu
            : length == 3           ? lead & 0x0fu
                                    : lead & 0x07u;
        // The length is checked against the input before the loop reads any continuation byte. A
        // lead above 0xf4 could only give a code beyond 0x10ffff.
        bool valid = length != 0 && i + length <= bytes.size() && lead <= 0xf4;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xc0u) == 0x80u;
            code = (code << 6) | (next & 0x3fu);
        }
        // The smallest code that needs each length, indexed by the length. It refuses overlong
        // forms: C0 80 decodes to 0, below the 0x80 for two bytes, and gives two U+FFFD.
        static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
        if (valid)
            valid
                = code >= kSmallest[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (!valid) {
            text.push_back(u'\ufffd');
            ++i;
            continue;
        }
        // Codes beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
        // upper bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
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
