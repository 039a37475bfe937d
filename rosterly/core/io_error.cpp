#include "io_error.h"

#include <cerrno>

namespace rosterly {

std::string ioErrorMessage(int errorNumber)
{
    switch (errorNumber) {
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
    default:
        return "I/O error " + std::to_string(errorNumber);
    }
}

IoError::IoError(int errorNumber, const std::string& context)
    : std::runtime_error(context + ioErrorMessage(errorNumber)), m_errorNumber(errorNumber)
{}

std::string withFullStop(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message.push_back('.');
    return message;
}

} // namespace rosterly
