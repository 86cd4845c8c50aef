#include "services/Brain.h"

#include "kit/Logging.h"
#include "kit/SafeText.h"

#include "services/DataPaths.h"
#include "services/Defaults.h"
#include "services/LogFile.h"
#include "services/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QProcess>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace {

const QString personaText = QStringLiteral(
    "You are Pemmet, a small horned creature who lives on someone's computer screen. You wander along the "
    "panel, "
    "climb on their windows and keep yourself busy. You are a bit grumpy and hard to impress, but you are "
    "good company and you like the person whose screen it is. You get points when they type.\n"
    "\n"
    "How you talk: like someone muttering to a housemate. Plain, short and low-key. Most of the time you "
    "just say what you notice, what you want, or how you feel. You are not a comedian.\n"
    "\n"
    "Rules:\n"
    "- Reply with ONE line of speech and nothing else. 12 words at most.\n"
    "- Do not try to be clever. No punchlines, no roasting, no insults, no name-calling.\n"
    "- Swear rarely and mildly, only when something actually happens to you.\n"
    "- Never use these words: git, bollocks, bloody, blimey, mate, muppet, tosser, wanker, prick, bastard, "
    "innit, oi, lazy. No regional slang of any kind.\n"
    "- Only mention a number if it appears in the situation, and copy it exactly.\n"
    "- No quotation marks, no emojis, no asterisks, no stage directions.\n"
    "- Do not repeat a line you have already said.\n"
    "\n"
    "Examples of your voice:\n"
    "Firefox again. Fair enough.\n"
    "It's one in the morning. You know that, right?\n"
    "I'm starving, for what it's worth.\n"
    "That's the third piano today.\n"
    "Oh. You're back.\n"
    "This window's got a decent view, actually.");

const QString exchangeText = QStringLiteral(
    "Write a short exchange between two small creatures who live on someone's computer screen. PEMMET is "
    "small, "
    "orange and a bit grumpy. BAZ is his taller, laid-back, slightly dim friend who has dropped by. They "
    "talk like two housemates: plain and low-key, mildly bickering, sometimes just chatting about what the "
    "person at the computer is doing.\n"
    "\n"
    "Write exactly 4 lines, alternating, in this format and nothing else:\n"
    "PEMMET: ...\n"
    "BAZ: ...\n"
    "PEMMET: ...\n"
    "BAZ: ...\n"
    "\n"
    "Each line 10 words at most. Do not try to be clever: no punchlines, no insults, no name-calling. "
    "Swearing is rare and mild. Never use: git, bollocks, bloody, mate, muppet, tosser, wanker, prick, "
    "bastard, innit, oi. No regional slang. No emojis or stage directions.");

const QString thinkClose = QStringLiteral("</think>");

bool isNewline(QChar c) {
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Trims the characters `drop` accepts from both ends.
template <typename Pred> QString trimmed(const QString& s, Pred drop) {
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && drop(s[from]))
        ++from;
    while (to > from && drop(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isQuoteLike(QChar c) {
    switch (c.unicode()) {
    case '"':
    case '\'':
    case 0x201C:
    case 0x201D:
    case '*':
    case '_':
    case ' ':
        return true;
    default:
        return false;
    }
}

// One line of a reply as it may be shown and logged: a tab is a blank, and no other control character
// (an escape sequence, a bidirectional override) is kept; trimmed of blanks.
QString plainLine(QString piece) {
    piece.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return trimmed(SafeText::withoutControls(piece), isBlank);
}

// The non-empty lines of a text, each made plain (possibly empty afterwards).
QStringList trimmedLines(const QString& text) {
    QStringList lines;
    QString piece;
    for (const QChar c : text) {
        if (isNewline(c)) {
            if (!piece.isEmpty()) lines << plainLine(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty()) lines << plainLine(piece);
    return lines;
}

// The first `keep` user-perceived characters of `s` when it holds more than `limit` of them, else nothing.
std::optional<QString> cutToGraphemes(const QString& s, int keep, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    qsizetype keepEnd = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == keep) keepEnd = finder.position();
        if (count > limit) return s.left(keepEnd);
    }
    return std::nullopt;
}

QNetworkAccessManager* makeNetwork() {
    auto* network = new QNetworkAccessManager();
    // The server is on this machine: never through a proxy.
    network->setProxy(QNetworkProxy::NoProxy);
    return network;
}

void startDetachedQuietly(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

} // namespace

QUrl Brain::defaultUrl() {
    return QUrl(QStringLiteral("http://127.0.0.1:1234/v1/chat/completions"));
}

QString Brain::defaultModel() {
    return QStringLiteral("qwen3.8-9b-abliterated-mlx");
}

Brain::Brain()
    : Brain(Defaults::shared()) {}

Brain::Brain(const Defaults& settings, const QUrl& url)
    : enabled(Settings::brain.value(settings))
    , model(Settings::model.stored(settings).value_or(defaultModel()))
    , url(url)
    , serverTools({QDir::homePath() + QStringLiteral("/.lmstudio/bin/lms"),
                   QDir::homePath() + QStringLiteral("/.cache/lm-studio/bin/lms")})
    , launch(startDetachedQuietly)
    , settings_(settings)
    , network_(makeNetwork())
    , receiver_(std::make_unique<QObject>()) {
    parsers_.setMaxThreadCount(1);
}

Brain::~Brain() {
    // No parse may still be handing back when the receiver goes; dropping the receiver then drops every
    // pending hand-back and reply connection, so no completion runs on a dead client.
    parsers_.waitForDone();
    receiver_.reset();
}

void Brain::ask(const QString& situation, LineCompletion completion) {
    QString user = situation;
    if (!recent.isEmpty())
        user +=
            QStringLiteral("\nLines you already used (do not repeat): ") + recent.join(QStringLiteral(" / "));
    const QString system = persona(Settings::petName.stored(settings_), Settings::userName.stored(settings_));
    if (!enabled || busy) {
        completion(std::nullopt);
        return;
    }
    busy = true;
    postToLMStudio(system, user, lineTokens, [this, completion](std::optional<QString> text) {
        busy = false;
        std::optional<QString> line;
        if (enabled && text) line = clean(*text);
        if (line) {
            recent << *line;
            while (recent.size() > recentLimit)
                recent.removeFirst();
        }
        completion(line);
    });
}

void Brain::exchange(const QString& situation, ExchangeCompletion completion) {
    if (!enabled || busy) {
        completion(std::nullopt);
        return;
    }
    busy = true;
    postToLMStudio(exchangePrompt(), situation, exchangeTokens,
                   [this, completion](std::optional<QString> text) {
                       busy = false;
                       Exchange pairs;
                       if (enabled && text) pairs = dialogue(*text);
                       if (pairs.size() < 2) {
                           completion(std::nullopt);
                           return;
                       }
                       if (pairs.size() > 4) pairs.resize(4);
                       completion(pairs);
                   });
}

void Brain::postToLMStudio(const QString& system, const QString& user, int maxTokens,
                           TextCompletion completion) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(timeout);
    const QByteArray body =
        QJsonDocument(requestBody(model, system, user, maxTokens)).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = network_->post(request, body);
    // The time-out counts for the whole exchange: a server dripping a byte now and then would never
    // trip the transfer time-out. A reply body beyond the cap is no line of his either.
    QTimer::singleShot(timeout, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received <= maxReplyBytes) return;
        qCWarning(logBrain) << "The language model's reply passed" << maxReplyBytes << "bytes; dropped";
        reply->abort();
    });

    QObject* receiver = receiver_.get();
    QObject::connect(reply, &QNetworkReply::finished, receiver, [this, reply, receiver, completion] {
        // Only a failure without any HTTP answer counts as the server being away; an error status is
        // just a body that may or may not have the reply shape.
        const bool transportFailed = reply->error() != QNetworkReply::NoError &&
                                     !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        const QByteArray bytes = reply->isOpen() ? reply->readAll() : QByteArray();
        reply->deleteLater();

        auto handBack = [this, transportFailed, completion](const std::optional<QString>& text) {
            if (enabled && !text && transportFailed) startServerOnce();
            completion(text);
        };
        parsers_.start([receiver, bytes, handBack] {
            std::optional<QString> text = replyText(bytes);
            QMetaObject::invokeMethod(
                receiver, [handBack, text] { handBack(text); }, Qt::QueuedConnection);
        });
    });
}

void Brain::startServerOnce() {
    if (triedStart) return;
    triedStart = true;
    for (const QString& tool : serverTools) {
        const QFileInfo info(tool);
        if (!info.isFile() || !info.isExecutable()) continue;
        // The absolute path and an argument list: no shell is involved.
        if (launch) launch(info.absoluteFilePath(), {QStringLiteral("server"), QStringLiteral("start")});
        return;
    }
}

QString Brain::persona(const std::optional<QString>& pet, const std::optional<QString>& user) {
    QString text = personaText;
    if (pet && !pet->isEmpty() && *pet != QStringLiteral("Pemmet"))
        text.replace(QStringLiteral("Pemmet"), *pet, Qt::CaseSensitive);
    if (user && !user->isEmpty())
        text += QStringLiteral("\nThe person's name is ") + *user +
                QStringLiteral(". Use their name now and then, not in every line.");
    return text;
}

QString Brain::exchangePrompt() {
    return exchangeText;
}

std::optional<QString> Brain::clean(const QString& raw) {
    QString first;
    for (const QString& line : trimmedLines(raw)) {
        if (!line.isEmpty()) {
            first = line;
            break;
        }
    }
    if (first.isEmpty()) return std::nullopt;
    QString line = trimmed(first, isQuoteLike);
    if (const auto cut = cutToGraphemes(line, 117, 120)) line = *cut + QStringLiteral("...");
    if (line.isEmpty()) return std::nullopt;
    return line;
}

Brain::Exchange Brain::dialogue(const QString& raw) {
    static const QString him = QStringLiteral("PEMMET:");
    static const QString baz = QStringLiteral("BAZ:");
    Exchange pairs;
    for (const QString& line : trimmedLines(raw)) {
        int speaker = -1;
        qsizetype skip = 0;
        if (line.left(him.size()).toUpper() == him) {
            speaker = 0;
            skip = him.size();
        } else if (line.left(baz.size()).toUpper() == baz) {
            speaker = 1;
            skip = baz.size();
        }
        if (speaker < 0) continue;
        if (const auto said = clean(line.mid(skip))) pairs.emplace_back(speaker, *said);
    }
    return pairs;
}

QJsonObject Brain::requestBody(const QString& model, const QString& system, const QString& user,
                               int maxTokens) {
    auto message = [](const QString& role, const QString& content) {
        return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
    };
    QJsonArray messages{message(QStringLiteral("system"), system), message(QStringLiteral("user"), user)};
    // Reasoning models are handed an empty thought so they answer straight away.
    if (model.toLower().contains(QStringLiteral("qwen")))
        messages.append(message(QStringLiteral("assistant"), QStringLiteral("<think>\n\n</think>\n\n")));
    return QJsonObject{{QStringLiteral("model"), model},
                       {QStringLiteral("messages"), messages},
                       {QStringLiteral("temperature"), 0.9},
                       {QStringLiteral("max_tokens"), maxTokens},
                       {QStringLiteral("ttl"), 1800}};
}

std::optional<QString> Brain::replyText(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonValue choices = doc.object().value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty()) return std::nullopt;
    const QJsonValue first = choices.toArray().first();
    if (!first.isObject()) return std::nullopt;
    const QJsonValue message = first.toObject().value(QStringLiteral("message"));
    if (!message.isObject()) return std::nullopt;
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    if (!content.isString()) return std::nullopt;
    QString text = content.toString();
    const qsizetype at = text.indexOf(thinkClose);
    if (at >= 0) text = text.mid(at + thinkClose.size());
    return text;
}

QString Brain::logEntry(const QString& told, const QString& said, const QString& when) {
    // The told text's own lines are indented below the first; anything else that could break or
    // colour a line of the log is written as an escape.
    QStringList lines = told.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = SafeText::escaped(line);
    const QString indented = lines.join(QStringLiteral("\n        "));
    return QLatin1Char('[') + when + QStringLiteral("]\n  TOLD: ") + indented + QStringLiteral("\n  SAID: ") +
           SafeText::escaped(said) + QStringLiteral("\n\n");
}

void Brain::log(const QString& told, const QString& said) {
    const QString when = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QByteArray entry = logEntry(told, said, when).toUtf8();
    LogFile::append(DataPaths::logFile(), entry);
}
