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

QString foldCode(const QString& code) {
    QString folded = code.toUpper();
    for (QChar& c : folded) {
        if (c == u'Z')
            c = u'2';
        else if (c == u'S')
            c = u'5';
        else if (c == u'B')
            c = u'8';
    }
    return folded;
}

std::optional<QString> typedCode(const QString& typed) {
    static const QRegularExpression lastSeparators(
        QStringLiteral(u"[\\s_\\-\u2013\u2014]+(?=[^\\s_\\-\u2013\u2014]*$)"));
    static const QRegularExpression hexPart(QStringLiteral("^[0-9A-F]{8}$"));
    auto digitsAsLetters = [](QString word) {
        static const QString digits = QStringLiteral("01258"), letters = QStringLiteral("OIZSB");
        for (QChar& c : word) {
            if (const qsizetype at = digits.indexOf(c); at >= 0) c = letters[at];
        }
        return word;
    };
    auto lettersAsDigits = [](const QString& part) { return foldCode(part); };

    QString text = typed.trimmed().toUpper();
    // With a separator the word and the rest are known apart before they are read.
    if (const auto m = lastSeparators.match(text); m.hasMatch() && m.capturedStart() > 0) {
        const QString word = digitsAsLetters(text.left(m.capturedStart()));
        QString rest = text.mid(m.capturedEnd());
        if (word != QLatin1String("ZIB") && !rest.isEmpty()) rest[0] = lettersAsDigits(rest.left(1))[0];
        text = word + u'-' + rest;
    }
    auto code = tidyCode(text);
    if (!code) return std::nullopt;
    const qsizetype hyphen = code->indexOf(u'-');
    const QString word = code->left(hyphen), rest = code->mid(hyphen + 1);
    if (word == QLatin1String("ZIB") && hexPart.match(rest).hasMatch()) return code;
    return word + u'-' + lettersAsDigits(rest);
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
