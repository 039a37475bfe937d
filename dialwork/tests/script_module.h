#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The script module Dialwork.asc, run here with the 32-bit integer arithmetic
// of AGS's script interpreter (wrapping, arithmetic right shift), so that its
// results can be set against the plug-in's for every input in its range.
namespace dialwork::script {

// The module's direction tables: the hour hand's cos at 0..719 degrees, its
// sin, the minute hand's cos at minutes 0..59, its sin; each direction is
// round(direction * 2^54) as three signed-high, unsigned 18-bit limbs.
inline constexpr int kHourCos = 0;
inline constexpr int kHourSin = 720;
inline constexpr int kMinuteCos = 1440;
inline constexpr int kMinuteSin = 1500;
inline constexpr int kDirectionCount = 1560;
inline constexpr int kLimbBits = 18;

struct Limbs {
    std::int32_t hi;
    std::int32_t mid;
    std::int32_t lo;
};

struct Tables {
    std::array<Limbs, kDirectionCount> entries{};

    Limbs& operator[](int k) { return entries[static_cast<std::size_t>(k)]; }
    const Limbs& operator[](int k) const { return entries[static_cast<std::size_t>(k)]; }
};

// The limbs of a direction, as the generator writes them.
Limbs limbsOf(double direction);

// The tables as the module's dw_set lines hold them; throws std::runtime_error
// naming the line when the file cannot be read or a table entry is missing,
// repeated or malformed.
Tables readTables(const std::filesystem::path& ascFile);

// The tables the plug-in's directions give.
Tables pluginTables();

// The eight functions, statement for statement as Dialwork.asc has them.
class Module {
public:
    explicit Module(const Tables& tables) : m_tables(tables) {}

    std::int32_t HourX(std::int32_t hour, std::int32_t minute, std::int32_t centreX) const;
    std::int32_t HourY(std::int32_t hour, std::int32_t minute, std::int32_t centreY) const;
    std::int32_t MinX(std::int32_t minute, std::int32_t centreX) const;
    std::int32_t MinY(std::int32_t minute, std::int32_t centreY) const;
    std::int32_t HourXs(std::int32_t hour, std::int32_t minute, std::int32_t centreX,
                        std::int32_t length) const;
    std::int32_t HourYs(std::int32_t hour, std::int32_t minute, std::int32_t centreY,
                        std::int32_t length) const;
    std::int32_t MinXs(std::int32_t minute, std::int32_t centreX, std::int32_t length) const;
    std::int32_t MinYs(std::int32_t minute, std::int32_t centreY, std::int32_t length) const;

    // The tip's offset from the centre along direction k, floored, and whether
    // it is a whole number; what the module's dw_tip works out first.
    struct Offset {
        std::int32_t floor;
        bool whole;
    };
    Offset offset(int k, std::int32_t length) const;

private:
    std::int32_t tip(int k, std::int32_t centre, std::int32_t length) const;

    const Tables& m_tables;
};

} // namespace dialwork::script
