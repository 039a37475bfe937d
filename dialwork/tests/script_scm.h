#pragma once

#include <cstdint>
#include <string>

// AGS's importable script module (.scm): what the editor's "Import script
// module" reads, laid down as its export writes it (little-endian): the
// signature "AGSScriptModule\0", format 1, author, description, name and
// version each NUL-terminated, the script and then the header each as a
// 32-bit byte count, the bytes and a NUL, the module's unique key, two
// obsolete zeros, the extension section 0xb4f76a66 with the text's code
// page, and the trailer 0xb4f76a65.
namespace dialwork::script {

struct ScriptModuleFile {
    std::string author;
    std::string description;
    std::string name;
    std::string version;
    std::string script;
    std::string header;
    std::int32_t uniqueKey = 0;
    std::int32_t codePage = 0;
};

std::string writeScm(const ScriptModuleFile& module);

// Throws std::runtime_error saying what is wrong when the bytes are not a
// module the editor would import.
ScriptModuleFile readScm(const std::string& bytes);

} // namespace dialwork::script
