// Writes the importable script module Dialwork.scm from Dialwork.ash and
// Dialwork.asc:
//     dialwork_script_scm <folder with Dialwork.ash and .asc> <Dialwork.scm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "script_scm.h"
#include "script_scm_module.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: dialwork_script_scm <script folder> <Dialwork.scm>\n";
        return 2;
    }
    try {
        // The bytes are complete before the output is opened, since opening empties the file: a
        // script that cannot be read leaves an old module as it was.
        const std::string bytes
            = dialwork::script::writeScm(dialwork::script::dialworkModule(argv[1]));
        std::ofstream out(argv[2], std::ios::binary);
        out << bytes;
        // The stream does not throw by itself; this one test catches a failed open, write or
        // flush.
        if (!out.flush()) {
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "dialwork_script_scm: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
