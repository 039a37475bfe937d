// Fuzzes the names-file reader against a plain model of its line rules, and
// the save path: every set of lines that Save accepts must read back as is.

#include "names_file.h"
#include "names_writer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace rosterly;

constexpr int kLinesChecked = kSlotCount + 3; // the heading, the slots and some past the end

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The line rules stated directly on the whole text.
std::vector<std::string> modelLines(std::string_view text, int count)
{
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> lines;
    std::size_t position = 0;
    for (int i = 0; i < count; ++i) {
        if (position >= text.size()) {
            lines.emplace_back();
            continue;
        }
        const std::size_t cr = text.find('\r', position);
        const std::size_t end = cr == std::string_view::npos ? text.size() : cr;
        lines.emplace_back(text.substr(position, end - position));
        position = end + 1;
        if (position < text.size() && text[position] == '\n')
            ++position;
    }
    return lines;
}

void write_original(std::string_view bytes)
{
    std::filesystem::remove(kSavedNamesFile);
    const std::string temporary = "brackwater.tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    check(std::fclose(file) == 0);
    std::filesystem::rename(temporary, kOriginalNamesFile);
}

void checkReader(std::string_view bytes)
{
    write_original(bytes);
    const auto expected = modelLines(bytes, kLinesChecked);
    NamesReader reader;
    reader.open();
    for (const auto& line : expected)
        check(reader.nextLine() == line);
    reader.close();
}

// Splits the input at NUL bytes into a heading and sixteen slot lines.
void checkSaveRoundTrip(std::string_view bytes)
{
    std::vector<std::string_view> parts;
    while (parts.size() < kSlotCount + 1) {
        const std::size_t nul = bytes.find('\0');
        parts.push_back(bytes.substr(0, nul));
        bytes = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
    }
    for (const auto part : parts)
        if (!fitsOnALine(part))
            return; // Save refuses these
    std::array<char, kSlotCount> markers{};
    std::array<std::string, kSlotCount> names;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        markers[i] = slotMarker(parts[i + 1]);
        names[i] = slotName(parts[i + 1]);
    }
    replaceFile(kSavedNamesFile, formatNamesFile(parts[0], markers, names), kBackupNamesFile);
    const NamesFile back = readNamesFile(chooseNamesFile());
    check(back.heading == parts[0]);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        check(slotMarker(back.lines[i]) == markers[i]);
        check(slotName(back.lines[i]) == names[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A memory file system where there is one: the save path syncs to disk.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
        ? std::filesystem::path("/dev/shm")
        : std::filesystem::temp_directory_path();
    std::string pattern = (base / "rosterly-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr);
    std::filesystem::current_path(pattern);
    std::atexit([] {
        const auto directory = std::filesystem::current_path();
        std::filesystem::current_path("/");
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkReader(bytes);
    checkSaveRoundTrip(bytes);
    return 0;
}
