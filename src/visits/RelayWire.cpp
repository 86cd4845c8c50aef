#include "visits/RelayWire.h"

#include "kit/JsonNumber.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace RelayWire {

namespace {

bool allAscii(const QString& text, int maxLength, bool (*allowed)(QChar)) {
    if (text.isEmpty() || text.size() > maxLength) return false;
    for (const QChar c : text) {
        if (c.unicode() > 0x7F || !allowed(c)) return false;
    }
    return true;
}

bool letterOrDigit(QChar c) {
    return c.isLetterOrNumber();
}
bool stickerChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'-';
}
bool tokenChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-';
}

} // namespace

bool isCounterKey(const QString& key) {
    return allAscii(key, 24, letterOrDigit);
}
bool isStickerId(const QString& id) {
    return allAscii(id, 40, stickerChar);
}
bool isToken(const QString& text) {
    return allAscii(text, 64, tokenChar);
}

std::optional<QString> tidyCode(const QString& typed) {
    static const QRegularExpression word(
        QStringLiteral(u"^([A-Z]{2,12})[\\s_\\-\u2013\u2014]*([0-9][A-Z0-9]{3,7})$"));
    static const QRegularExpression prefixed(QStringLiteral(u"^ZIB[\\s_\\-\u2013\u2014]+([0-9A-F]{8})$"));
    const QString text = typed.trimmed().toUpper();
    if (const auto m = word.match(text); m.hasMatch()) return m.captured(1) + u'-' + m.captured(2);
    if (const auto m = prefixed.match(text); m.hasMatch()) return QStringLiteral("ZIB-") + m.captured(1);
    return std::nullopt;
}

std::optional<QJsonObject> readFrame(const QString& text) {
    // A UTF-16 unit becomes at most three UTF-8 bytes; only long frames need the exact count.
    if (text.size() * 3 > maxFrameBytes && text.toUtf8().size() > maxFrameBytes) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

QString writeFrame(const QJsonObject& message) {
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    // Both sides are clamped first, so their sum cannot overflow a qint64.
    a = std::clamp(a, -maxTotal, maxTotal);
    b = std::clamp(b, -maxTotal, maxTotal);
    return std::clamp(a + b, -maxTotal, maxTotal);
}

std::optional<qint64> wholeNumber(const QJsonValue& value) {
    const auto whole = kit::wholeNumber(value);
    if (!whole || *whole < -maxTotal || *whole > maxTotal) return std::nullopt;
    return whole;
}

} // namespace RelayWire
