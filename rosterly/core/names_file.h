#pragma once

#include "byte_source.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace rosterly {

inline constexpr int kSlotCount = 16;

// Longer lines are refused: a name is at most a few hundred bytes, and a
// file without line ends must not be gathered into memory whole.
inline constexpr std::size_t kMaxLineLength = 65536;

// All three are relative to the current directory, the game's folder.
inline const std::filesystem::path kSavedNamesFile = std::filesystem::path("dat") / "names.dat";
inline const std::filesystem::path kBackupNamesFile = std::filesystem::path("dat") / "names.bak";
inline const std::filesystem::path kOriginalNamesFile = "brackwater.dat";

// dat/names.dat when it exists and is not a directory, else brackwater.dat.
std::filesystem::path chooseNamesFile();

// Reads a names file line by line, to the byte. A line ends at CR, and an LF
// right after that CR belongs to the line end; a lone LF is an ordinary byte.
// Ctrl-Z (0x1A) and the end of the file end the text: the line they stand in
// stops there and every later line is empty. A line longer than
// kMaxLineLength throws LineTooLong; every failure of the system throws
// IoError with the system's error number.
class NamesReader {
public:
    NamesReader() = default;
    NamesReader(const NamesReader&) = delete;
    NamesReader& operator=(const NamesReader&) = delete;
    ~NamesReader() = default;

    // Opens chooseNamesFile(); a chosen file that cannot be opened is an
    // error, with no fallback to the other one.
    void open();
    // Opens the given file.
    void open(const std::filesystem::path& file);
    // Reads from the source; the file's name is for messages.
    void open(std::unique_ptr<ByteSource> source, std::string file);
    // The next line without its line end; "" past the end of the text.
    std::string nextLine();
    void close();

private:
    bool fill(); // false at the physical end of the file

    std::unique_ptr<ByteSource> m_source;
    std::string m_file;
    int m_lineNumber = 0;
    bool m_ended = false;
    bool m_skipLf = false;
    std::array<char, 4096> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// A slot's name: its line without the first (marker) character.
std::string_view slotName(std::string_view line);
// A slot's marker: the line's first byte, or '*' for an empty line.
char slotMarker(std::string_view line);

// A whole names file as read: the heading line, then one line per slot.
struct NamesFile {
    std::string heading;
    std::array<std::string, kSlotCount> lines;
};

// Opens, reads the heading and the sixteen slot lines, and closes.
NamesFile readNamesFile(const std::filesystem::path& file);

// The path as messages show it, with the system's own separators.
std::string displayName(const std::filesystem::path& file);

} // namespace rosterly
