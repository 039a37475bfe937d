/*
 * Turns a ScriptModuleFile into the bytes of a module and back. writeScm appends the fields in
 * file order to one string; readScm takes them off in the same order through a Reader, whose
 * position moves past each value it returns. The two orders must stay in step, since nothing in
 * the bytes names a field. Both throw std::runtime_error at the first thing that does not fit.
 */
#include "script_scm.h"

#include <cstring>
#include <stdexcept>

namespace dialwork::script {
namespace {

constexpr char kSignature[] = "AGSScriptModule"; // and its NUL: 16 bytes
constexpr std::uint32_t kFormat = 1;
constexpr std::uint32_t kSection = 0xb4f76a66;
constexpr std::uint32_t kTrailer = 0xb4f76a65;

// Lowest byte first, whatever the host's own byte order: 0x0102 goes out as 02 01 00 00.
void putWord(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void putText(std::string& out, const std::string& text)
{
    // Reading a plain text stops at its first NUL, so one held inside would end the text early and
    // put the fields after it out of step.
    if (text.find('\0') != std::string::npos) {
        throw std::runtime_error("a module's text cannot hold a NUL byte");
    }
    out += text;
    out.push_back('\0');
}

// The count leaves out the closing NUL: "ab" becomes 02 00 00 00, 'a', 'b', 00.
void putCountedText(std::string& out, const std::string& text)
{
    putWord(out, static_cast<std::uint32_t>(text.size()));
    putText(out, text);
}

class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}

    std::uint32_t word()
    {
        need(4, "a 32-bit value");
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            // Without the step through unsigned char, a byte such as 0xb4 would be negative where
            // char is signed and fill all the higher bits with ones.
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_bytes[m_at++]))
                << (8 * i);
        }
        return value;
    }

    std::string text()
    {
        const auto end = m_bytes.find('\0', m_at);
        if (end == std::string::npos) {
            throw std::runtime_error("a text runs past the end of the module");
        }
        std::string result = m_bytes.substr(m_at, end - m_at);
        m_at = end + 1;
        return result;
    }

    std::string countedText()
    {
        const std::uint32_t size = word();
        need(std::size_t{size} + 1, "a text of the length given");
        std::string result = m_bytes.substr(m_at, size);
        m_at += size;
        if (m_bytes[m_at++] != '\0') {
            throw std::runtime_error("a text does not end where its length says");
        }
        return result;
    }

    std::string raw(std::size_t size)
    {
        need(size, "the signature");
        std::string result = m_bytes.substr(m_at, size);
        m_at += size;
        return result;
    }

    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    void need(std::size_t size, const char* what) const
    {
        // m_at never passes the size, so this subtraction cannot wrap, as m_at + size could for a
        // large size.
        if (m_bytes.size() - m_at < size) {
            throw std::runtime_error(std::string("the module ends before ") + what);
        }
    }

    // A reference, not a copy: the string must outlive the Reader.
    const std::string& m_bytes;
    std::size_t m_at = 0;
};

} // namespace

std::string writeScm(const ScriptModuleFile& module)
{
    std::string out(kSignature, sizeof kSignature);
    putWord(out, kFormat);
    putText(out, module.author);
    putText(out, module.description);
    putText(out, module.name);
    putText(out, module.version);
    putCountedText(out, module.script);
    putCountedText(out, module.header);
    // A negative key keeps its bit pattern, and readScm's cast brings it back: -1 is written as ff
    // ff ff ff.
    putWord(out, static_cast<std::uint32_t>(module.uniqueKey));
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, kSection);
    putWord(out, static_cast<std::uint32_t>(module.codePage));
    putWord(out, kTrailer);
    return out;
}

ScriptModuleFile readScm(const std::string& bytes)
{
    Reader in(bytes);
    if (in.raw(sizeof kSignature) != std::string(kSignature, sizeof kSignature)) {
        throw std::runtime_error("not an AGS script module: no \"AGSScriptModule\" signature");
    }
    if (in.word() != kFormat) {
        throw std::runtime_error("a script module format other than 1");
    }
    ScriptModuleFile module;
    module.author = in.text();
    module.description = in.text();
    module.name = in.text();
    module.version = in.text();
    module.script = in.countedText();
    module.header = in.countedText();
    module.uniqueKey = static_cast<std::int32_t>(in.word());
    // The two obsolete words are stepped over unchecked, so values other than zero are accepted.
    in.word();
    in.word();
    if (in.word() != kSection) {
        throw std::runtime_error("no code page section after the module's texts");
    }
    module.codePage = static_cast<std::int32_t>(in.word());
    if (in.word() != kTrailer || !in.atEnd()) {
        throw std::runtime_error("the module does not end with its trailer");
    }
    return module;
}

} // namespace dialwork::script
