#include "services/FileRead.h"

#include "kit/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace FileRead {

Result read(const QString& path, qint64 maxBytes) {
    Result result;
    const QFileInfo info(path);
    if (!info.exists()) return result;
    if (!info.isFile()) {
        result.outcome = Result::Outcome::unreadable;
        result.reason = QStringLiteral("not a regular file");
        return result;
    }
    if (info.size() > maxBytes) {
        result.outcome = Result::Outcome::tooLarge;
        result.reason = QStringLiteral("%1 bytes, more than the %2 allowed").arg(info.size()).arg(maxBytes);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.outcome = Result::Outcome::unreadable;
        result.reason = file.errorString();
        return result;
    }
    // Read in pieces into room for the size seen: asking for the cap at once would reserve all of it.
    // One byte past the cap tells a file that grew since it was looked at.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.size()) + 1);
    char piece[64 * 1024];
    for (;;) {
        const qint64 n =
            file.read(piece, qint64(std::min<qint64>(sizeof piece, maxBytes + 1 - bytes.size())));
        if (n < 0) {
            result.outcome = Result::Outcome::unreadable;
            result.reason = file.errorString();
            return result;
        }
        if (n == 0) break;
        bytes.append(piece, qsizetype(n));
        if (bytes.size() > maxBytes) break;
    }
    if (bytes.size() > maxBytes) {
        result.outcome = Result::Outcome::tooLarge;
        result.reason = QStringLiteral("more than the %1 bytes allowed").arg(maxBytes);
        return result;
    }
    result.outcome = Result::Outcome::read;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace FileRead

std::optional<QString> FileRead::utf8(const QString& path, qint64 maxBytes) {
    if (path.isEmpty()) return std::nullopt;
    const Result found = read(path, maxBytes);
    if (found.outcome == Result::Outcome::missing) return std::nullopt;
    QString reason = found.reason;
    if (found.outcome == Result::Outcome::read) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(found.bytes);
        if (!decoder.hasError()) return text;
        reason = QStringLiteral("not UTF-8 text");
    }
    qCWarning(logFiles).noquote()
        << QStringLiteral("Not reading %1 (%2); using the next one instead").arg(path, reason);
    return std::nullopt;
}
