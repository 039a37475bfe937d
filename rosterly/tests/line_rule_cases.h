// The names file's line rules as a table of cases, shared by the reader's
// own tests and the tests that drive the Windows program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rosterly::testing {

// A names file and what reading it gives: the heading, then each slot's name
// from slot 1; the slots after the names given are empty.
struct LineRuleCase {
    const char* label;
    std::string bytes;
    std::string heading;
    std::vector<std::string> names;
};

// A names file: the heading and then the lines as given, each ending in CR LF.
inline std::string crlfFile(std::string_view heading, const std::vector<std::string>& lines)
{
    std::string text(heading);
    text += "\r\n";
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

inline std::vector<std::string> sixteenNames()
{
    std::vector<std::string> names;
    names.reserve(16);
    for (int slot = 1; slot <= 16; ++slot)
        names.push_back("Name " + std::to_string(slot));
    return names;
}

inline std::vector<std::string> starred(const std::vector<std::string>& names)
{
    std::vector<std::string> lines;
    lines.reserve(names.size());
    for (const auto& name : names)
        lines.push_back("*" + name);
    return lines;
}

inline std::vector<LineRuleCase> lineRuleCases()
{
    const std::string longName(299, 'x');
    const std::string fullBuffer(4095, 'h'); // puts the CR and LF of line 1 in different reads
    return {
        {"crlf_file", crlfFile("Suspects", starred(sixteenNames())), "Suspects", sixteenNames()},
        {"marker_value_ignored", crlfFile("H", {"+Ann", "#Bo", "AAl"}), "H", {"Ann", "Bo", "Al"}},
        {"lf_only_is_one_heading_line", "Suspects\n*Ann\n*Bo\n", "Suspects\n*Ann\n*Bo\n", {}},
        {"five_lines", crlfFile("H", {"*A", "*B", "*C", "*D"}), "H", {"A", "B", "C", "D"}},
        {"ctrl_z_inside_line_6",
         crlfFile("H", {"*A", "*B", "*C", "*D", "*Eve\x1aTail", "*F", "*G"}),
         "H",
         {"A", "B", "C", "D", "Eve"}},
        {"one_character_and_empty_lines",
         crlfFile("H", {"*A", "*", "", "*D"}),
         "H",
         {"A", "", "", "D"}},
        {"line_of_300_characters", crlfFile("H", {"*" + longName, "*B"}), "H", {longName, "B"}},
        {"line_longer_than_a_read",
         crlfFile("H", {"*" + std::string(10000, 'y'), "*B"}),
         "H",
         {std::string(10000, 'y'), "B"}},
        {"cr_cr_and_cr_then_other_byte", "H\r*A\r\r*B\rXC\r\n*D", "H", {"A", "", "B", "C", "D"}},
        {"crlf_split_between_reads", crlfFile(fullBuffer, {"*A", "*B"}), fullBuffer, {"A", "B"}},
        {"no_final_line_end", "H\r\n*A\r\n*B", "H", {"A", "B"}},
        {"empty_file", "", "", {}},
        {"nul_byte_inside_a_name",
         crlfFile("H", {"*A", std::string("*Ann\0Bo", 7), std::string("*\0", 2)}),
         "H",
         {"A", std::string("Ann\0Bo", 6), std::string(1, '\0')}},
        {"lone_lf_and_high_bytes_are_name_bytes",
         crlfFile("H", {"*Caf\xe9\nNo\x81\x8d\xff\x80"}),
         "H",
         {"Caf\xe9\nNo\x81\x8d\xff\x80"}},
    };
}

} // namespace rosterly::testing
