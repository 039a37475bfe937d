#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

namespace rosterly {

// Where a names file's bytes come from: the system's file access behind it
// (POSIX on Linux, CreateFileW and ReadFile on Windows), or a fake in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes into buffer; 0 only at the end. Throws IoError.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Releases the file; throws IoError if the system refuses.
    virtual void close() = 0;
};

// Opens an existing regular file for reading. Anything else (a directory, a
// pipe, a device) is refused as the system refuses access; every failure
// throws IoError with the system's own error number.
std::unique_ptr<ByteSource> openFileSource(const std::filesystem::path& file);

} // namespace rosterly
