#pragma once

#include <stdexcept>
#include <string>

namespace rosterly {

// The fixed text for a system error number: "File not found" (ENOENT),
// "Invalid filename" (ENOTDIR, ENAMETOOLONG), "Too many open files"
// (EMFILE, ENFILE), "File access denied" (EACCES, EPERM, EISDIR, EROFS),
// otherwise "I/O error <number>".
std::string ioErrorMessage(int errorNumber);

// A failed file operation: the system's error number and its fixed text,
// optionally after a short context such as "Could not save the names: ".
class IoError : public std::runtime_error {
public:
    explicit IoError(int errorNumber, const std::string& context = {});
    int errorNumber() const noexcept { return m_errorNumber; }

private:
    int m_errorNumber;
};

// The text as an error box shows it: a full stop is appended unless the text
// is empty or its last byte is '.' or sorts before it (space, '!', ')', ...).
std::string withFullStop(std::string message);

} // namespace rosterly
