#include "io_error.h"

#include <cerrno>

namespace rosterly {

std::string io_error_message(int error_number)
{
    switch (error_number) {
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
        return "I/O error " + std::to_string(error_number);
    }
}

IoError::IoError(int error_number, const std::string& context)
    : std::runtime_error(context + io_error_message(error_number)), error_number_(error_number)
{
}

std::string with_full_stop(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message.push_back('.');
    return message;
}

} // namespace rosterly
