/*
 * Converts names between Windows-1252 bytes and QString with Qt's converters, made anew in each
 * call so that no state or error passes from one name to the next.
 */
#include "ansi_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace rosterly {

namespace {
constexpr const char* kCodePage = "windows-1252";
}

bool ansiCodePageAvailable()
{
    return QStringDecoder(kCodePage).isValid() && QStringEncoder(kCodePage).isValid();
}

QString decodeAnsi(std::string_view bytes)
{
    QStringDecoder decoder(kCodePage);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::optional<std::string> encodeAnsi(const QString& text)
{
    QStringEncoder encoder(kCodePage);
    // The conversion runs when the result becomes a QByteArray, so hasError has to be asked
    // afterwards.
    const QByteArray bytes = encoder.encode(text);
    if (!encoder.isValid() || encoder.hasError())
        return std::nullopt;
    return bytes.toStdString();
}

} // namespace rosterly
