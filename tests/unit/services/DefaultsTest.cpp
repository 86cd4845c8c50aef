#include "services/Defaults.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class DefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.path() + QStringLiteral("/conf/Pemmet/defaults.json"); }
    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeAll(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(DefaultsTest, TypesSurviveTheFileAndWrongTypesReadAsNothing) {
    const qint64 big = (qint64(1) << 53) + 1; // not exact as a double
    {
        Defaults d(file());
        d.set("flag", true);
        d.set("count", qint64(7));
        d.set("big", big);
        d.set("ratio", 0.25);
        d.set("name", QStringLiteral("Gerald"));
        d.set("list", QJsonArray{1, "a"});
        d.set("obj", QJsonObject{{"x", 1}});
    }
    Defaults d(file()); // a fresh store reads what the first wrote
    EXPECT_EQ(d.boolean("flag"), true);
    EXPECT_EQ(d.integer("count"), 7);
    EXPECT_EQ(d.integer("big"), big);
    EXPECT_EQ(d.number("count"), 7.0);
    EXPECT_EQ(d.number("ratio"), 0.25);
    EXPECT_EQ(d.string("name"), QStringLiteral("Gerald"));
    EXPECT_EQ(d.array("list"), (QJsonArray{1, "a"}));
    EXPECT_EQ(d.object("obj"), (QJsonObject{{"x", 1}}));

    // A flag is not a number, a fraction is not an integer, a numeric string is not a number.
    d.set("digits", QStringLiteral("12"));
    d.set("huge", 1e30);
    EXPECT_FALSE(d.integer("flag"));
    EXPECT_FALSE(d.number("flag"));
    EXPECT_FALSE(d.boolean("count"));
    EXPECT_FALSE(d.integer("ratio"));
    EXPECT_FALSE(d.integer("huge"));
    EXPECT_FALSE(d.integer("digits"));
    EXPECT_FALSE(d.string("count"));
    EXPECT_FALSE(d.array("obj"));
    EXPECT_FALSE(d.object("list"));
    EXPECT_EQ(d.intOr("flag", 5), 5);
    EXPECT_EQ(d.boolOr("count", true), true);

    // Absent keys answer nothing and take the fallback.
    EXPECT_FALSE(d.value("missing"));
    EXPECT_FALSE(d.contains("missing"));
    EXPECT_FALSE(d.boolean("missing"));
    EXPECT_EQ(d.boolOr("missing", true), true);
    EXPECT_EQ(d.intOr("missing", -3), -3);
}

TEST_F(DefaultsTest, RemovalPersistsAndUndefinedRemoves) {
    {
        Defaults d(file());
        d.set("a", 1);
        d.set("b", 2);
        d.set("c", 3);
        d.remove("a");
        d.set("b", QJsonValue(QJsonValue::Undefined));
        d.set("c", 4);                                                            // overwrite
        d.set({{"d", 5}, {"e", true}, {"c", QJsonValue(QJsonValue::Undefined)}}); // several in one write
    }
    Defaults d(file());
    EXPECT_FALSE(d.contains("a"));
    EXPECT_FALSE(d.contains("b"));
    EXPECT_FALSE(d.contains("c"));
    EXPECT_EQ(d.intOr("d", 0), 5);
    EXPECT_EQ(d.boolean("e"), true);
}

TEST_F(DefaultsTest, FileIsPrivateAndWritesLeaveNoTemporaries) {
    // A readable-by-all file left by someone else is made private by the next write.
    writeAll(file(), "{}");
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    Defaults d(file());
    for (int i = 0; i < 5; ++i)
        d.set(QStringLiteral("k%1").arg(i), i);
    EXPECT_EQ(QFileInfo(file()).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The file each save replaced is kept as the one previous copy, private too.
    EXPECT_EQ(entries(QFileInfo(file()).absolutePath()),
              (QStringList{"defaults.json", "defaults.json.previous"}));
    EXPECT_EQ(QFileInfo(file() + ".previous").permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QJsonDocument::fromJson(readAll(file() + ".previous")).object().size(), 4);
    const QJsonDocument doc = QJsonDocument::fromJson(readAll(file()));
    EXPECT_EQ(doc.object().size(), 5);
}

TEST_F(DefaultsTest, MissingFileIsEmptyAndItsFolderIsMadePrivateOnFirstWrite) {
    Defaults d(file());
    EXPECT_FALSE(d.value("x"));
    EXPECT_FALSE(QFileInfo::exists(file()));
    d.set("x", 1);
    const QFileDevice::Permissions folder = QFileInfo(QFileInfo(file()).absolutePath()).permissions();
    EXPECT_EQ(folder & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(DefaultsTest, CorruptFileIsMovedAsideWithItsBytesAndTheStoreStartsEmpty) {
    const QString folder = QFileInfo(file()).absolutePath();
    for (const QByteArray& bad : {QByteArray("{\"points\": 12,"), QByteArray("[1, 2]"), QByteArray("")}) {
        SCOPED_TRACE(bad.toStdString());
        QDir(folder).removeRecursively();
        writeAll(file(), bad);
        {
            Defaults d(file());
            EXPECT_FALSE(d.contains("points"));
            d.set("fresh", true);
        }
        const QStringList aside = QDir(folder).entryList({"defaults.json.bad-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QRegularExpression("^defaults\\.json\\.bad-\\d{8}-\\d{6}$").match(aside[0]).hasMatch())
            << aside[0].toStdString();
        EXPECT_EQ(readAll(folder + "/" + aside[0]), bad);
        EXPECT_EQ(Defaults(file()).boolean("fresh"), true);
    }
}

TEST_F(DefaultsTest, SecondCorruptFileInTheSameSecondGetsItsOwnName) {
    const QString folder = QFileInfo(file()).absolutePath();
    writeAll(file(), "one");
    Defaults(file()).contains("x");
    writeAll(file(), "two");
    Defaults(file()).contains("x");
    QStringList aside = QDir(folder).entryList({"defaults.json.bad-*"}, QDir::Files);
    QList<QByteArray> kept;
    for (const QString& name : aside)
        kept << readAll(folder + "/" + name);
    std::sort(kept.begin(), kept.end());
    // Same second or not, neither damaged file is lost.
    EXPECT_EQ(kept, (QList<QByteArray>{"one", "two"}));
}

TEST_F(DefaultsTest, SharedStoreCanBeRedirected) {
    Defaults& shared = Defaults::shared();
    const QString before = shared.path();
    Defaults::redirect(file());
    EXPECT_EQ(&Defaults::shared(), &shared);
    shared.set("lab", true);
    EXPECT_EQ(Defaults(file()).boolean("lab"), true);
    Defaults::redirect(before);
    EXPECT_EQ(shared.path(), before);
}

TEST_F(DefaultsTest, HandEditsMadeWhileRunningKeepEveryKeyTheProgramDidNotChange) {
    writeAll(file(), R"({"points": 10, "muted": false, "petName": "Gerald", "old": 1})");
    Defaults d(file());
    EXPECT_EQ(d.intOr("points", 0), 10);

    // By hand: a new key, another value for a key the program keeps, one key gone.
    writeAll(file(), R"({"points": 10, "muted": true, "petName": "Nigel", "added": "by hand"})");
    d.set("points", 11);
    d.set("petName", QStringLiteral("Kevin"));
    const QJsonObject onDisk = QJsonDocument::fromJson(readAll(file())).object();
    EXPECT_EQ(onDisk,
              (QJsonObject{{"points", 11}, {"muted", true}, {"petName", "Kevin"}, {"added", "by hand"}}));
    // What is read from now on is what the file says.
    EXPECT_EQ(d.boolean("muted"), true);
    EXPECT_FALSE(d.contains("old"));

    // A key changed since an earlier write is not held against a later hand edit of it.
    writeAll(file(), R"({"points": 11, "muted": true, "petName": "Nigel", "added": "by hand"})");
    d.set("points", 12);
    EXPECT_EQ(QJsonDocument::fromJson(readAll(file())).object().value("petName"), "Nigel");

    // Removed by the program, while the file was edited: it stays removed.
    writeAll(file(), R"({"points": 12, "muted": true, "petName": "Nigel", "added": "again"})");
    d.remove("muted");
    EXPECT_EQ(QJsonDocument::fromJson(readAll(file())).object(),
              (QJsonObject{{"points", 12}, {"petName", "Nigel"}, {"added", "again"}}));
}

TEST_F(DefaultsTest, AFileThatCannotBeReadIsNeverWrittenOverAndSaysWhy) {
    QDir().mkpath(QFileInfo(file()).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    testlog::LogCapture log;
    Defaults d(file());
    d.set("points", 5);
    EXPECT_EQ(d.intOr("points", 0), 5); // the session carries on in memory
    EXPECT_TRUE(QFileInfo::exists(file()));
    EXPECT_FALSE(QFileInfo(file()).isFile());
    EXPECT_EQ(entries(QFileInfo(file()).absolutePath()), QStringList{});
    EXPECT_EQ(log.count({"Could not read " + file(), "not a regular file"}), 1);
}

} // namespace
