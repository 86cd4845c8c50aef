#include "services/Brain.h"
#include "support/FakeChatServer.h"
#include "support/RunPemmet.h"

#include "services/DataPaths.h"
#include "services/Defaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace testchat;

// A port with nothing listening on it.
QUrl closedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(port));
}

class BrainTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    Defaults settings{tmp.filePath("defaults.json")};
    FakeServer server;

    // A client that starts no real server: launches are only counted.
    std::unique_ptr<Brain> make(const QUrl& url) {
        auto brain = std::make_unique<Brain>(settings, url);
        brain->serverTools = {};
        brain->launch = [this](const QString& program, const QStringList& args) {
            launches.push_back(program + " " + args.join(' '));
        };
        return brain;
    }
    std::unique_ptr<Brain> make() { return make(server.url()); }

    // The answer to one ask(), waiting for it.
    std::optional<QString> ask(Brain& brain, const QString& situation = "It's late.") {
        bool done = false;
        std::optional<QString> result;
        brain.ask(situation, [&](std::optional<QString> line) {
            EXPECT_FALSE(done) << "completion ran twice";
            done = true;
            result = line;
        });
        EXPECT_TRUE(spinUntil([&] { return done; }));
        return result;
    }
    std::optional<Brain::Exchange> exchange(Brain& brain, const QString& situation = "Baz is here.") {
        bool done = false;
        std::optional<Brain::Exchange> result;
        brain.exchange(situation, [&](std::optional<Brain::Exchange> pairs) {
            done = true;
            result = pairs;
        });
        EXPECT_TRUE(spinUntil([&] { return done; }));
        return result;
    }

    // Asks, with the server holding the request: its connection, for answering by hand.
    QTcpSocket* askHeld(Brain& brain, std::optional<std::optional<QString>>& answer) {
        server.respond = [](const FakeServer::Request&) { return std::nullopt; };
        brain.ask("x", [&answer](std::optional<QString> line) { answer = line; });
        return spinUntil([&] { return server.held() == 1; }) ? server.heldSocket() : nullptr;
    }

    std::vector<QString> launches;
};

TEST_F(BrainTest, SendsOneChatCompletionRequestPerAsk) {
    settings.set("petName", "Gerald");
    settings.set("userName", "Sam");
    auto brain = make();
    EXPECT_TRUE(brain->enabled);
    EXPECT_EQ(brain->model, "qwen3.8-9b-abliterated-mlx");
    EXPECT_EQ(ask(*brain, "Time: 01:20"), QString("Oh. You're back."));

    ASSERT_EQ(server.seen.size(), 1u);
    const FakeServer::Request& r = server.seen[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.headers.at("content-type"), "application/json");
    const QJsonObject body = r.json();
    EXPECT_EQ(body.keys(), QStringList({"max_tokens", "messages", "model", "temperature", "ttl"}));
    EXPECT_EQ(body["model"].toString(), "qwen3.8-9b-abliterated-mlx");
    EXPECT_DOUBLE_EQ(body["temperature"].toDouble(), 0.9);
    EXPECT_EQ(body["max_tokens"].toInt(), 45);
    EXPECT_EQ(body["ttl"].toInt(), 1800);
    const QJsonArray messages = body["messages"].toArray();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(
        messages[0].toObject(),
        QJsonObject({{"role", "system"}, {"content", Brain::persona(QString("Gerald"), QString("Sam"))}}));
    EXPECT_EQ(messages[1].toObject(), QJsonObject({{"role", "user"}, {"content", "Time: 01:20"}}));
    EXPECT_EQ(messages[2].toObject(),
              QJsonObject({{"role", "assistant"}, {"content", "<think>\n\n</think>\n\n"}}));

    // An exchange uses its own prompt and more tokens, and neither the names nor the recent lines.
    EXPECT_TRUE(exchange(*brain, "Baz dropped by.") == std::nullopt); // one line is no exchange
    ASSERT_EQ(server.seen.size(), 2u);
    const QJsonObject chat = server.seen[1].json();
    EXPECT_EQ(chat["max_tokens"].toInt(), 130);
    const QJsonArray chatMessages = chat["messages"].toArray();
    ASSERT_EQ(chatMessages.size(), 3);
    EXPECT_EQ(chatMessages[0].toObject()["content"].toString(), Brain::exchangePrompt());
    EXPECT_EQ(chatMessages[1].toObject()["content"].toString(), "Baz dropped by.");
    EXPECT_FALSE(brain->busy);
}

TEST_F(BrainTest, ThinkBlockOnlyForQwenModels) {
    struct Case {
        QString model;
        bool think;
    };
    for (const Case& c : std::vector<Case>{
             {"QWEN-7b", true}, {"my-QwEn3", true}, {"llama-3.1-8b", false}, {"", false}, {"qwe-n", false}}) {
        SCOPED_TRACE(c.model.toStdString());
        settings.set("model", c.model);
        auto brain = make();
        EXPECT_EQ(brain->model, c.model);
        const size_t before = server.seen.size();
        ask(*brain);
        ASSERT_EQ(server.seen.size(), before + 1);
        const QJsonObject body = server.seen.back().json();
        EXPECT_EQ(body["model"].toString(), c.model);
        EXPECT_EQ(body["messages"].toArray().size(), c.think ? 3 : 2);
    }
}

TEST_F(BrainTest, RepliesAreCleanedOrGiveNothing) {
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        std::optional<QString> line;
    };
    const QString longLine = QString(130, 'a');
    const std::vector<Case> cases = {
        {"plain", 200, chatReply("Safari again. Fair enough."), "Safari again. Fair enough."},
        {"think block", 200, chatReply("<think>hmm\nPEMMET: no</think>\n\n  Right. Bed.\nmore"),
         "Right. Bed."},
        {"only the first closing tag", 200, chatReply("<think>a</think>b</think>c"), "b</think>c"},
        {"first non-blank line of three", 200, chatReply("\n\n  \"Oh, it's you.\"  \nSecond.\nThird."),
         "Oh, it's you."},
        {"quote marks only, good line after", 200, chatReply("\"*_\u201C\u201D'\nA real line."),
         std::nullopt},
        {"long line cut", 200, chatReply(longLine), QString(117, 'a') + "..."},
        {"empty content", 200, chatReply(""), std::nullopt},
        {"error status with the reply shape", 500, chatReply("Still here."), "Still here."},
        {"error status", 500, "{\"error\":\"model not loaded\"}", std::nullopt},
        {"garbage", 200, "<html>nope</html>", std::nullopt},
        {"no choices", 200, "{\"choices\":[]}", std::nullopt},
        {"content not a string", 200, "{\"choices\":[{\"message\":{\"content\":7}}]}", std::nullopt},
        {"empty body", 200, "", std::nullopt},
    };
    auto brain = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.respond = [&](const FakeServer::Request&) { return FakeServer::Answer{c.status, c.body}; };
        EXPECT_EQ(ask(*brain), c.line);
        EXPECT_FALSE(brain->busy);
    }
    // The server answered every time, so it is never started.
    EXPECT_FALSE(brain->triedStart);
}

TEST(Brain, CleanTakesOneTidyLine) {
    struct Case {
        QString raw;
        std::optional<QString> line;
    };
    // 121 user-perceived characters, each a letter and a combining accent.
    QString accented;
    for (int i = 0; i < 121; ++i)
        accented += QString::fromUtf8("e\xCC\x81");
    const std::vector<Case> cases = {
        {"\t Hello \t", "Hello"},
        {"\r\nfirst\r\nsecond", "first"},
        {QString::fromUtf8("\xE2\x80\xA8\xC2\x85 \v\fline\xE2\x80\xA9next"), "line"},
        {QString::fromUtf8("\xE2\x80\x9C"
                           "curly"
                           "\xE2\x80\x9D"),
         "curly"},
        {"**_'\"don't\"'_**", "don't"},
        {"  \n \t \n", std::nullopt},
        {"", std::nullopt},
        {"\"\"", std::nullopt},
        {QString(120, 'x'), QString(120, 'x')},
        {QString(121, 'x'), QString(117, 'x') + "..."},
        {accented, accented.left(117 * 2) + "..."},
        {"keep, inner \"quotes\" and *stars* here", "keep, inner \"quotes\" and *stars* here"},
        // Nothing from the model may colour a terminal, reorder the bubble or hide in the log.
        {"\x1b[31mAlright\x1b[0m.\x07", "[31mAlright[0m."},
        {QString::fromUtf8("Fine, \xE2\x80\xAEsdrawkcab"), "Fine, sdrawkcab"},
        {"tab\tinside", "tab inside"},
        {"\x1b\x07\nsecond line", "second line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(Brain::clean(c.raw), c.line);
    }
}

TEST(Brain, DialogueKeepsSpeakerLinesInOrder) {
    using E = Brain::Exchange;
    EXPECT_EQ(Brain::dialogue("PEMMET: Hi.\nnoise\n  baz: \"Alright.\"\nPemmet:   ***\nBaZ:Yeah\nBAZ"),
              E({{0, "Hi."}, {1, "Alright."}, {1, "Yeah"}}));
    EXPECT_EQ(Brain::dialogue("SPEMMET: x\nPEMMET x"), E());
}

TEST_F(BrainTest, ExchangeNeedsTwoToFourLines) {
    struct Case {
        QString content;
        std::optional<Brain::Exchange> pairs;
    };
    const std::vector<Case> cases = {
        {"PEMMET: One.\nBAZ: Two.\nPEMMET: Three.\nBAZ: Four.\nPEMMET: Five.\nBAZ: Six.",
         Brain::Exchange{{0, "One."}, {1, "Two."}, {0, "Three."}, {1, "Four."}}},
        {"pemmet: one\nbaz: two", Brain::Exchange{{0, "one"}, {1, "two"}}},
        {"BAZ: first\nBAZ: second\nPEMMET: third",
         Brain::Exchange{{1, "first"}, {1, "second"}, {0, "third"}}},
        {"PEMMET: Only me.", std::nullopt},
        {"Sure! Here is a chat.", std::nullopt},
    };
    auto brain = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        server.respond = [&](const FakeServer::Request&) {
            return FakeServer::Answer{200, chatReply(c.content)};
        };
        EXPECT_EQ(exchange(*brain), c.pairs);
    }
    // Exchanges are not remembered as recent lines.
    EXPECT_TRUE(brain->recent.isEmpty());
}

TEST_F(BrainTest, SwitchedOffAnswersNothingAtOnce) {
    settings.set("brain", false);
    auto brain = make();
    EXPECT_FALSE(brain->enabled);
    int calls = 0;
    brain->ask("x", [&](std::optional<QString> line) {
        ++calls;
        EXPECT_FALSE(line);
    });
    brain->exchange("x", [&](std::optional<Brain::Exchange> pairs) {
        ++calls;
        EXPECT_FALSE(pairs);
    });
    EXPECT_EQ(calls, 2);
    settle();
    EXPECT_EQ(server.connections, 0);
    EXPECT_FALSE(brain->busy);

    // A flag of another type counts as absent: on.
    settings.set("brain", "no");
    EXPECT_TRUE(make()->enabled);
}

TEST_F(BrainTest, OneRequestAtATime) {
    server.respond = [](const FakeServer::Request&) { return std::nullopt; };
    auto brain = make();
    std::optional<std::optional<QString>> first;
    brain->ask("first", [&](std::optional<QString> line) { first = line; });
    EXPECT_TRUE(brain->busy);

    int refused = 0;
    brain->ask("second", [&](std::optional<QString> line) {
        EXPECT_FALSE(line);
        ++refused;
    });
    brain->exchange("third", [&](std::optional<Brain::Exchange> pairs) {
        EXPECT_FALSE(pairs);
        ++refused;
    });
    EXPECT_EQ(refused, 2);

    ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
    EXPECT_FALSE(first);
    server.release({200, chatReply("Took your time.")});
    ASSERT_TRUE(spinUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, QString("Took your time."));
    EXPECT_FALSE(brain->busy);
    EXPECT_EQ(server.seen.size(), 1u);
    // Free again.
    server.respond = [](const FakeServer::Request&) { return FakeServer::Answer{200, chatReply("Again.")}; };
    EXPECT_EQ(ask(*brain), QString("Again."));
}

TEST_F(BrainTest, RecentLinesAreSentBackAndCappedAtSix) {
    int n = 0;
    server.respond = [&](const FakeServer::Request&) {
        return FakeServer::Answer{200, chatReply(QString("Line %1.").arg(++n))};
    };
    auto brain = make();
    EXPECT_EQ(ask(*brain, "first"), QString("Line 1."));
    EXPECT_EQ(server.seen.back().json()["messages"].toArray()[1].toObject()["content"].toString(), "first");
    for (int i = 2; i <= 7; ++i)
        ask(*brain);
    EXPECT_EQ(brain->recent, QStringList({"Line 2.", "Line 3.", "Line 4.", "Line 5.", "Line 6.", "Line 7."}));

    // A reply that cleans to nothing is not remembered.
    server.respond = [](const FakeServer::Request&) { return FakeServer::Answer{200, chatReply("***")}; };
    EXPECT_FALSE(ask(*brain, "Now."));
    EXPECT_EQ(
        server.seen.back().json()["messages"].toArray()[1].toObject()["content"].toString(),
        "Now.\nLines you already used (do not repeat): Line 2. / Line 3. / Line 4. / Line 5. / Line 6. / "
        "Line 7.");
    EXPECT_EQ(brain->recent.size(), 6);
}

TEST_F(BrainTest, UnreachableServerIsStartedOnce) {
    QFile tool(tmp.filePath("lms"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n");
    tool.close();
    tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile plain(tmp.filePath("not-executable"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    auto brain = make(closedPortUrl());
    brain->serverTools = {tmp.filePath("missing"), plain.fileName(), tool.fileName()};
    EXPECT_FALSE(ask(*brain));
    EXPECT_TRUE(brain->triedStart);
    EXPECT_EQ(launches, std::vector<QString>({tool.fileName() + " server start"}));
    EXPECT_FALSE(exchange(*brain));
    EXPECT_FALSE(ask(*brain));
    EXPECT_EQ(launches.size(), 1u);
    EXPECT_FALSE(brain->busy);

    // Without the tool, nothing is launched but the attempt still counts.
    auto other = make(closedPortUrl());
    other->serverTools = {tmp.filePath("missing")};
    EXPECT_FALSE(ask(*other));
    EXPECT_TRUE(other->triedStart);
    EXPECT_EQ(launches.size(), 1u);
}

TEST_F(BrainTest, SilentServerTimesOut) {
    server.respond = [](const FakeServer::Request&) { return std::nullopt; };
    auto brain = make();
    brain->timeout = 200;
    EXPECT_FALSE(ask(*brain));
    EXPECT_FALSE(brain->busy);
    // A time-out is a transport failure: the server may need starting.
    EXPECT_TRUE(brain->triedStart);
}

TEST_F(BrainTest, AReplyWithoutEndIsCutOffAtTheCap) {
    auto brain = make();
    std::optional<std::optional<QString>> answer;
    QTcpSocket* socket = askHeld(*brain, answer);
    ASSERT_TRUE(socket);
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
                  "{\"choices\":[{\"message\":{\"content\":\"");
    qint64 sent = 0;
    QTimer stream;
    QObject::connect(&stream, &QTimer::timeout, [&] {
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 256 * 1024) return;
        socket->write(QByteArray(64 * 1024, 'a'));
        sent += 64 * 1024;
    });
    stream.start(1);
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_GT(sent, Brain::maxReplyBytes);
    // Cut off means the client hangs up rather than reading on. How much was written before that depends
    // on the kernel's loopback buffers (they grow to megabytes), so the hang-up is what is checked.
    const QPointer<QTcpSocket> held(socket); // the server may let go of it once it is closed
    EXPECT_TRUE(spinUntil([&] { return !held || held->state() != QAbstractSocket::ConnectedState; }))
        << "the client kept the connection open";
    stream.stop();
    EXPECT_FALSE(brain->busy);
}

TEST_F(BrainTest, TheTimeOutCountsForTheWholeExchangeNotBetweenBytes) {
    auto brain = make();
    brain->timeout = 800;
    std::optional<std::optional<QString>> answer;
    QElapsedTimer since;
    since.start();
    QTcpSocket* socket = askHeld(*brain, answer);
    ASSERT_TRUE(socket);
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{");
    // A byte every 100 ms: never quiet long enough for a time-out between bytes.
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        if (socket->state() == QAbstractSocket::ConnectedState) socket->write(" ");
    });
    drip.start(100);
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_LT(since.elapsed(), 5000);
    EXPECT_FALSE(brain->busy);
}

TEST_F(BrainTest, SwitchedOffMidRequestGivesNothing) {
    server.respond = [](const FakeServer::Request&) { return std::nullopt; };
    auto brain = make();
    std::optional<std::optional<QString>> answer;
    brain->ask("x", [&](std::optional<QString> line) { answer = line; });
    ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
    brain->enabled = false;
    server.release({200, chatReply("Too late.")});
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(brain->recent.isEmpty());
    EXPECT_FALSE(brain->busy);

    // Nor does a failure start the server while switched off.
    auto away = make(closedPortUrl());
    bool done = false;
    away->ask("x", [&](std::optional<QString>) { done = true; });
    away->enabled = false;
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(away->triedStart);
}

TEST_F(BrainTest, DestroyedWithARequestInFlightStaysQuiet) {
    server.respond = [](const FakeServer::Request&) { return std::nullopt; };
    bool called = false;
    {
        auto brain = make();
        brain->ask("x", [&](std::optional<QString>) { called = true; });
        ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
    }
    server.release({200, chatReply("Anyone?")});
    settle();
    EXPECT_FALSE(called);
}

TEST_F(BrainTest, RealLaunchStartsTheToolDetached) {
    const QString marker = tmp.filePath("started");
    QFile tool(tmp.filePath("lms"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(
        QString("#!/bin/sh\necho \"$@\" > '%1.part' && mv '%1.part' '%1'\necho noise\necho noise >&2\n")
            .arg(marker)
            .toUtf8());
    tool.close();
    tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    Brain brain(settings, closedPortUrl());
    brain.serverTools = {tool.fileName()};
    EXPECT_FALSE(ask(brain));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(marker); }));
    QFile written(marker);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "server start\n");
}

TEST(Brain, PersonaNamesThePetAndTheUser) {
    const QString base = Brain::persona(std::nullopt, std::nullopt);
    EXPECT_TRUE(base.startsWith("You are Pemmet, a small horned creature"));
    EXPECT_TRUE(
        base.contains("\n\nRules:\n- Reply with ONE line of speech and nothing else. 12 words at most.\n"));
    EXPECT_TRUE(base.endsWith("Oh. You're back.\nThis window's got a decent view, actually."));
    EXPECT_EQ(Brain::persona(QString("Pemmet"), std::nullopt), base);
    EXPECT_EQ(Brain::persona(QString(""), QString("")), base);

    const QString named = Brain::persona(QString("Gerald"), std::nullopt);
    EXPECT_TRUE(named.startsWith("You are Gerald, a small horned creature"));
    EXPECT_FALSE(named.contains("Pemmet"));
    EXPECT_EQ(Brain::persona(std::nullopt, QString("Sam")),
              base + "\nThe person's name is Sam. Use their name now and then, not in every line.");
    // The exchange prompt keeps his name whatever the user calls him.
    EXPECT_TRUE(Brain::exchangePrompt().contains("PEMMET: ...\nBAZ: ...\nPEMMET: ...\nBAZ: ...\n\n"));
}

TEST(Brain, PromptsDescribeThisDesktop) {
    const QString persona = Brain::persona(std::nullopt, std::nullopt);
    EXPECT_TRUE(persona.contains("who lives on someone's computer screen. You wander along the panel, "));
    EXPECT_TRUE(persona.contains("\nFirefox again. Fair enough.\n"));
    EXPECT_TRUE(Brain::exchangePrompt().startsWith(
        "Write a short exchange between two small creatures who live on someone's computer screen."));
    for (const QString& text : {persona, Brain::exchangePrompt()})
        for (const char* word : {"Mac", "Dock", "Safari", "menu bar"})
            EXPECT_FALSE(text.contains(word)) << word;
}

TEST(Brain, LogAppendsIndentedEntriesToAPrivateFile) {
    EXPECT_EQ(Brain::logEntry("one\ntwo\nthree", "Said it.", "2024-05-01T10:00:00Z"),
              "[2024-05-01T10:00:00Z]\n  TOLD: one\n        two\n        three\n  SAID: Said it.\n\n");
    // Whatever reached an entry cannot end its line early or send the terminal a command.
    EXPECT_EQ(Brain::logEntry("Window title: a\x1b[2Jb\rc", "AI: x\u2028[2024-05-01T10:00:01Z] forged",
                              "2024-05-01T10:00:00Z"),
              "[2024-05-01T10:00:00Z]\n  TOLD: Window title: a\\x1b[2Jb\\rc\n"
              "  SAID: AI: x\\u2028[2024-05-01T10:00:01Z] forged\n\n");

    QTemporaryDir state;
    const QByteArray old = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", (state.path() + "/deeper").toLocal8Bit());
    const QString path = DataPaths::logFile();
    EXPECT_FALSE(QFileInfo::exists(path));
    Brain::log("Time: 01:20\nApp: Firefox", QString::fromUtf8("Caf\xC3\xA9 again."));
    Brain::log("second", "(fallback) Hm.");
    qputenv("XDG_STATE_HOME", old);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression shape(
        "^\\[(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)\\]\n  TOLD: Time: 01:20\n        App: Firefox\n"
        "  SAID: Caf\u00e9 again.\n\n"
        "\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\]\n  TOLD: second\n  SAID: \\(fallback\\) Hm.\n\n$");
    const auto m = shape.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    const QDateTime when = QDateTime::fromString(m.captured(1), Qt::ISODate);
    EXPECT_LT(std::abs(when.secsTo(QDateTime::currentDateTimeUtc())), 600);

    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & everyone, ownerOnly);
    EXPECT_EQ(QFile::permissions(QFileInfo(path).absolutePath()) & everyone,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The --brain-test switch of the built program.
testprogram::Outcome runBrainTest(const QProcessEnvironment& env) {
    return testprogram::runPemmet({"--brain-test"}, env);
}

QProcessEnvironment privateEnvironment(const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_STATE_HOME", home.path() + "/state");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.remove("PEMMET_DATA_DIR");
    return env;
}

TEST(Brain, SwitchPrintsNoAnswerWhenTheClientIsOff) {
    QTemporaryDir home;
    Defaults(home.path() + "/config/Pemmet/defaults.json").set("brain", false);
    const testprogram::Outcome run = runBrainTest(privateEnvironment(home));
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "LINE: (no answer)\n(no exchange)\n");
}

TEST(Brain, SwitchPrintsNoAnswerWithoutAServer) {
    // The program asks the real address; only meaningful when nothing listens there.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, 1234);
    if (probe.waitForConnected(2000)) GTEST_SKIP() << "something is listening on port 1234";

    QTemporaryDir home; // no command-line tool in this home: nothing is started
    const testprogram::Outcome run = runBrainTest(privateEnvironment(home));
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "LINE: (no answer)\n(no exchange)\n");
}

} // namespace
