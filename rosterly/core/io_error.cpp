/*
 * Turns system error numbers into fixed texts and builds the exceptions' messages. The numbers
 * differ by platform but lead to the same four texts, so a message reads alike on each system
 * unless its number is not listed.
 */
#include "io_error.h"

#include <cerrno>

namespace rosterly {

#ifdef _WIN32
// The header's extern declaration gives this const external linkage; without it, it would stay
// private to this source file.
const int kAccessDenied = 5;
#else
const int kAccessDenied = EACCES;
#endif

std::string ioErrorMessage(int errorNumber)
{
    switch (errorNumber) {
#ifdef _WIN32
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
#else
    case ENOENT:
        return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    // Windows refuses access to a directory opened as a file, and to a
    // read-only medium; the same cases read the same way here.
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return "File access denied";
#endif
    default:
        return "I/O error " + std::to_string(errorNumber);
    }
}

// The context goes in front unchanged, so it must bring its own separator, such as the ": " before
// "File access denied".
IoError::IoError(int errorNumber, const std::string& context)
    : std::runtime_error(context + ioErrorMessage(errorNumber)), m_errorNumber(errorNumber)
{}

LineTooLong::LineTooLong(int lineNumber, const std::string& file, std::size_t limit)
    : std::runtime_error("Line " + std::to_string(lineNumber) + " of " + file + " is longer than "
                         + std::to_string(limit)
                         + " bytes, too long to hold a name; the file was left as it is")
{}

std::u16string withFullStop(std::u16string message)
{
    // '.' is 0x2E: a text ending in ')' (0x29) stays as it is, one ending in a letter gets a stop.
    if (!message.empty() && message.back() > u'.')
        message.push_back(u'.');
    return message;
}

} // namespace rosterly
