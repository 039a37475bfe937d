#include "names_writer.h"

#include <random>

namespace rosterly {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTemporaryTag = ".rosterly-";
constexpr std::string_view kTemporaryLetters
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryLetterCount = 6;
} // namespace

bool fitsOnALine(std::string_view bytes)
{
    return bytes.find_first_of("\r\x1a") == std::string_view::npos;
}

std::string formatNamesFile(std::string_view heading, const std::array<char, kSlotCount>& markers,
                            const std::array<std::string, kSlotCount>& names)
{
    std::string text;
    text.append(heading).append(kLineEnd);
    for (std::size_t i = 0; i < kSlotCount; ++i)
        text.append(1, markers[i]).append(names[i]).append(kLineEnd);
    return text;
}

bool isTemporaryFor(const std::filesystem::path& target, const std::filesystem::path& candidate)
{
    const std::string prefix = target.filename().string() + std::string(kTemporaryTag);
    const std::string name = candidate.filename().string();
    if (name.size() != prefix.size() + kTemporaryLetterCount
        || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return name.find_first_not_of(kTemporaryLetters, prefix.size()) == std::string::npos;
}

std::filesystem::path temporaryName(const std::filesystem::path& target)
{
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kTemporaryLetters.size() - 1);
    std::string name = target.filename().string() + std::string(kTemporaryTag);
    for (std::size_t i = 0; i < kTemporaryLetterCount; ++i)
        name.push_back(kTemporaryLetters[pick(generator)]);
    return target.parent_path() / name;
}

} // namespace rosterly
