#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace rosterly {

// The fixed text for a system error number. On Windows, the system's own
// numbers: "File not found" (2), "Invalid filename" (3), "Too many open
// files" (4), "File access denied" (5). Elsewhere the errno values of the
// same failures: ENOENT; ENOTDIR, ENAMETOOLONG; EMFILE, ENFILE; EACCES,
// EPERM, EISDIR, EROFS. Any other number gives "I/O error <number>".
std::string ioErrorMessage(int errorNumber);

// The system's number for a refused access ("File access denied").
extern const int kAccessDenied;

// A failed file operation: the system's error number and its fixed text,
// optionally after a short context such as "Could not save the names: ".
class IoError : public std::runtime_error {
public:
    explicit IoError(int errorNumber, const std::string& context = {});
    int errorNumber() const noexcept { return m_errorNumber; }

private:
    int m_errorNumber;
};

// A names file line longer than any name can be; reading stops there rather
// than gather an endless line in memory.
class LineTooLong : public std::runtime_error {
public:
    LineTooLong(int lineNumber, const std::string& file, std::size_t limit);
};

// The text as an error box shows it: a full stop is appended unless the text
// is empty or its last character is '.' or sorts before it (space, '!', ')').
std::u16string withFullStop(std::u16string message);

} // namespace rosterly
