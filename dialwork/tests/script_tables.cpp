// Writes the direction tables of the script module Dialwork.asc from the
// plug-in's own directions, between the file's begin and end lines:
//     dialwork_script_tables dialwork/script/Dialwork.asc
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "script_module.h"

namespace {

constexpr const char* kBegin = "// dialwork_script_tables: begin";
constexpr const char* kEnd = "// dialwork_script_tables: end";

// The block carries its own begin and end lines, so that the next run finds it again. dw_ready is
// set after the last dw_set.
std::string tableBlock()
{
    const dialwork::script::Tables tables = dialwork::script::pluginTables();
    std::ostringstream out;
    out << kBegin << "\n"
        << "// Directions 0-719: the hour hand's cos at 0-719 degrees; 720-1439 its sin;\n"
        << "// 1440-1499: the minute hand's cos at minutes 0-59; 1500-1559 its sin.\n"
        << "void dw_fill()\n{\n";
    for (int k = 0; k < dialwork::script::kDirectionCount; ++k) {
        const auto& d = tables[k];
        out << "  dw_set(" << k << ", " << d.hi << ", " << d.mid << ", " << d.lo << ");\n";
    }
    out << "  dw_ready = 1;\n}\n" << kEnd << "\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: dialwork_script_tables <Dialwork.asc>\n";
        return 2;
    }
    const std::filesystem::path path = argv[1];
    std::ifstream in(path);
    if (!in) {
        std::cerr << "dialwork_script_tables: cannot read " << path << "\n";
        return 1;
    }
    std::ostringstream before;
    std::ostringstream after;
    std::string line;
    // 0 before the begin line, 1 inside the old block, whose lines are dropped, 2 after the end
    // line. With A, begin, old, end, B in the file, before gets A and after gets B; the two marker
    // lines come back from tableBlock.
    int state = 0;
    while (std::getline(in, line)) {
        // A marker must be the whole line: with a trailing space it counts as ordinary text.
        if (state == 0 && line == kBegin) {
            state = 1;
        } else if (state == 1 && line == kEnd) {
            state = 2;
        } else if (state == 0) {
            before << line << "\n";
        } else if (state == 2) {
            after << line << "\n";
        }
    }
    // State 1 here means a begin without an end; writing then would lose everything after the
    // begin line.
    if (state != 2) {
        std::cerr << "dialwork_script_tables: " << path << " has no \"" << kBegin << "\" ... \""
                  << kEnd << "\" lines; nothing written\n";
        return 1;
    }
    // Windows would refuse to rename over a file still open here. The new file's stream is closed
    // by its own scope before the rename too.
    in.close();
    // Written beside the old file and then renamed over it, so a failed write leaves the script as
    // it was.
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << before.str() << tableBlock() << after.str();
        if (!out.flush()) {
            std::cerr << "dialwork_script_tables: cannot write " << temporary << "\n";
            return 1;
        }
    }
    std::filesystem::rename(temporary, path);
    return 0;
}
