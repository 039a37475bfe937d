#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "script_scm.h"

namespace dialwork::script {

inline std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The editor's own scripts end their lines with CR LF.
inline std::string withCrLf(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out.push_back('\r');
        }
        out.push_back(text[i]);
    }
    return out;
}

// What the editor shows for the module, with its script and header.
inline ScriptModuleFile dialworkModule(const std::filesystem::path& scriptDir)
{
    ScriptModuleFile module;
    module.author = "Halvercourt";
    module.description = "The Dialwork plug-in's eight clock-hand functions in script, "
                         "with the same results; for platforms without the plug-in";
    module.name = "Dialwork";
    module.version = DIALWORK_VERSION; // the project's
    module.script = withCrLf(readWhole(scriptDir / "Dialwork.asc"));
    module.header = withCrLf(readWhole(scriptDir / "Dialwork.ash"));
    module.uniqueKey = 0x4457'4B31; // fixed, so that a game sees one module across versions
    module.codePage = 65001;
    return module;
}

} // namespace dialwork::script
