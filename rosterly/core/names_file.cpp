/*
 * Splits a names file's bytes into lines through one fixed buffer, and takes a slot's line apart
 * into marker and name. The open overloads end in the one taking a source, which resets the
 * reading state; nextLine then consumes the bytes between m_begin and m_end, calling fill when
 * none are left. readNamesFile runs the whole sequence of open, heading, slot lines and close.
 */
#include "names_file.h"

#include "io_error.h"

#include <cerrno>
#include <system_error>

namespace rosterly {

namespace {
#ifdef _WIN32
constexpr int kNotOpen = 6; // ERROR_INVALID_HANDLE
#else
constexpr int kNotOpen = EBADF;
#endif
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1a';
} // namespace

std::filesystem::path chooseNamesFile()
{
    // With an error_code, a failed lookup comes back in the status instead of being thrown.
    std::error_code ignored;
    const auto status = std::filesystem::status(kSavedNamesFile, ignored);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return kSavedNamesFile;
    return kOriginalNamesFile;
}

std::string displayName(const std::filesystem::path& file)
{
    std::filesystem::path shown = file;
    shown.make_preferred();
    const std::u8string bytes = shown.u8string();
    return {bytes.begin(), bytes.end()};
}

void NamesReader::open()
{
    open(chooseNamesFile());
}

void NamesReader::open(const std::filesystem::path& file)
{
    open(openFileSource(file), displayName(file));
}

void NamesReader::open(std::unique_ptr<ByteSource> source, std::string file)
{
    if (m_source)
        close();
    m_source = std::move(source);
    m_file = std::move(file);
    m_lineNumber = 0;
    m_ended = false;
    m_skipLf = false;
    m_begin = m_end = 0;
}

bool NamesReader::fill()
{
    // Overwrites the buffer from its start, so call it only once m_begin has reached m_end.
    const std::size_t got = m_source->read(m_buffer.data(), m_buffer.size());
    m_begin = 0;
    m_end = got;
    return got > 0;
}

std::string NamesReader::nextLine()
{
    std::string line;
    if (!m_source)
        throw IoError(kNotOpen);
    ++m_lineNumber;
    while (!m_ended) {
        if (m_begin == m_end && !fill()) {
            m_ended = true;
            break;
        }
        // The LF is looked for on the next call because its CR may end the buffer: "ab\r" then
        // "\ncd" gives "ab" and "cd".
        if (m_skipLf) {
            m_skipLf = false;
            if (m_buffer[m_begin] == kLf) {
                ++m_begin;
                continue;
            }
        }
        const char* const first = m_buffer.data() + m_begin;
        const char* const last = m_buffer.data() + m_end;
        const char* stop = first;
        while (stop != last && *stop != kCr && *stop != kCtrlZ)
            ++stop;
        const auto length = static_cast<std::size_t>(stop - first);
        // Checked before appending, across refills: 65536 bytes pass, one more throws.
        if (line.size() + length > kMaxLineLength)
            throw LineTooLong(m_lineNumber, m_file, kMaxLineLength);
        line.append(first, stop);
        m_begin += length;
        // The line goes on in the next buffer; stop must not be dereferenced here.
        if (stop == last)
            continue;
        if (*stop == kCtrlZ) {
            m_ended = true;
        } else {
            ++m_begin;
            m_skipLf = true;
        }
        break;
    }
    return line;
}

void NamesReader::close()
{
    if (!m_source)
        return;
    // Moved out first, so the reader counts as closed even if the source's close throws.
    const std::unique_ptr<ByteSource> source = std::move(m_source);
    source->close();
}

std::string_view slotName(std::string_view line)
{
    // substr(1) would throw on an empty line. The view points into the caller's text.
    return line.empty() ? line : line.substr(1);
}

char slotMarker(std::string_view line)
{
    return line.empty() ? '*' : line.front();
}

NamesFile readNamesFile(const std::filesystem::path& file)
{
    NamesReader reader;
    reader.open(file);
    NamesFile names;
    names.heading = reader.nextLine();
    for (auto& line : names.lines)
        line = reader.nextLine();
    reader.close();
    return names;
}

} // namespace rosterly
