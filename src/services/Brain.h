#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Defaults;
class QNetworkAccessManager;
class QObject;

// Turns a description of the moment into one short line in his voice, or into a four-line chat between
// him and Baz, by asking a local LM Studio server (OpenAI-style chat completions on the loopback
// interface). Optional: switched off, busy, or without a useful answer it answers nothing and the
// caller falls back to a canned line. Also keeps the language-model log.
//
// Main thread only. Replies are parsed on a worker thread and handed back to the main thread, where
// `busy`, `recent`, `triedStart` and every completion are handled.
class Brain {
public:
    // Speaker 0 is him, 1 is Baz.
    using Turn = std::pair<int, QString>;
    using Exchange = std::vector<Turn>;
    using LineCompletion = std::function<void(std::optional<QString>)>;
    using ExchangeCompletion = std::function<void(std::optional<Exchange>)>;

    static constexpr int recentLimit = 6;
    static constexpr int lineTokens = 45;
    static constexpr int exchangeTokens = 130;
    static constexpr int timeoutMs = 30000; // for the whole exchange
    static constexpr qint64 maxReplyBytes = qint64{1024} * 1024;

    // http://127.0.0.1:1234/v1/chat/completions
    static QUrl defaultUrl();
    static QString defaultModel();

    // Reads "brain" (a flag, else on) and "model" (a string, else the default model). `url` is fixed for
    // the life of the client; only tests point it elsewhere.
    explicit Brain(const Defaults& settings, const QUrl& url = defaultUrl());
    Brain();
    ~Brain();
    Brain(const Brain&) = delete;
    Brain& operator=(const Brain&) = delete;

    bool enabled = true;
    const QString model;
    const QUrl url;
    bool busy = false;
    // The last accepted single lines, oldest first.
    QStringList recent;
    bool triedStart = false;

    // The completion runs exactly once on the main thread; before ask() returns when switched off or busy.
    void ask(const QString& situation, LineCompletion completion);
    void exchange(const QString& situation, ExchangeCompletion completion);

    static QString persona(const std::optional<QString>& pet, const std::optional<QString>& user);
    static QString exchangePrompt();
    // The one line to speak from a raw reply, or nothing.
    static std::optional<QString> clean(const QString& raw);
    // The PEMMET:/BAZ: lines of a raw reply, in reply order.
    static Exchange dialogue(const QString& raw);
    // The chat-completions request body.
    static QJsonObject requestBody(const QString& model, const QString& system, const QString& user,
                                   int maxTokens);
    // The text of a reply body: choices[0].message.content, after the first "</think>" when there is one.
    static std::optional<QString> replyText(const QByteArray& body);

    // Appends one entry to the log. The file may hold window titles, so the folder is made private (0700)
    // on first write and the file is kept readable by its owner only (0600).
    static void log(const QString& told, const QString& said);
    static QString logEntry(const QString& told, const QString& said, const QString& when);

    // Where the server's command-line tool may be installed, tried in order; the first executable one is
    // started. Tests replace both.
    QStringList serverTools;
    std::function<void(const QString& program, const QStringList& args)> launch;
    // The time-out of one whole request; tests shorten it.
    int timeout = timeoutMs;

private:
    using TextCompletion = std::function<void(std::optional<QString>)>;
    void postToLMStudio(const QString& system, const QString& user, int maxTokens, TextCompletion completion);
    void startServerOnce();

    const Defaults& settings_;
    std::unique_ptr<QNetworkAccessManager> network_;
    // Context of queued hand-backs to the main thread; gone before the client is, which drops them.
    std::unique_ptr<QObject> receiver_;
    // Parses replies; waited for before the receiver goes.
    QThreadPool parsers_;
};
