#include "services/AppLines.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Rule = AppLines::Rule;

const char* fixture = R"(# Rules for the tests.
app Firefox, =Code ,  ,
hint a web browser
Browsing again.
# a comment inside a block keeps it open
Another tab, then.
hint  the browser, really

site youtube
hint a video site
Videos. Of course.

app emptyheader

app onlyhint
hint nothing to say
# nothing else

app ,  , 
A line after a header with no keys.

orphan line outside a block
hint orphan hint

app code
app terminal
Typing, typing.
	  site github  	

site =exact title
Exactly.
)";

TEST(AppLines, ParsesBlocksInFileOrder) {
    const std::vector<Rule> rules = AppLines::parse(QString::fromUtf8(fixture));
    const std::vector<Rule> expected = {
        {{"firefox", "=code"}, false, " the browser, really", {"Browsing again.", "Another tab, then."}},
        {{"youtube"}, true, "a video site", {"Videos. Of course."}},
        // Two headers without a blank line: the second is speech of the first.
        {{"code"}, false, std::nullopt, {"app terminal", "Typing, typing.", "site github"}},
        {{"=exact title"}, true, std::nullopt, {"Exactly."}},
    };
    ASSERT_EQ(rules.size(), expected.size());
    for (size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rules[i].keys, expected[i].keys);
        EXPECT_EQ(rules[i].site, expected[i].site);
        EXPECT_EQ(rules[i].hint, expected[i].hint);
        EXPECT_EQ(rules[i].lines, expected[i].lines);
    }
}

TEST(AppLines, HeaderKeywordsAreLowerCaseWithOneBlank) {
    const std::vector<Rule> rules = AppLines::parse("App Foo\nLine.\n\napp\nLine.\n\nsite\tbar\nLine.\n\n"
                                                    "app x\nHint y\nhint\nhint z\r\nLine one.\r\n\r\n"
                                                    "app y\nLast, no blank after");
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].keys, QStringList({"x"}));
    EXPECT_EQ(rules[0].hint, QString("z"));
    EXPECT_EQ(rules[0].lines, QStringList({"Hint y", "hint", "Line one."}));
    // The end of the text closes the last block.
    EXPECT_EQ(rules[1].lines, QStringList({"Last, no blank after"}));
}

TEST(AppLines, MatchesSitesFirstThenAppsInFileOrder) {
    const AppLines lines(AppLines::parse(R"(app firefox, =code
Browser.

app visual studio code, code
Editor.

app terminal
Shell.

site youtube, =inbox
Site.

site github
Code site.
)"));
    struct Case {
        const char* app;
        QString title;
        std::optional<QString> rule; // first key of the matching rule
    };
    const std::vector<Case> cases = {
        {"Firefox", "", "firefox"},
        {"FIREFOX-ESR", "", "firefox"},
        {"Code", "", "firefox"},
        // "=" asks for the whole name; a longer name falls through to the plain key of a later rule.
        {"code-oss", "", "visual studio code"},
        {"Gnome-terminal", "", "terminal"},
        {"Terminal\u200E ", "", "terminal"},
        {" \u200ECode\u200E", "", "firefox"},
        {"Firefox", "Cats - YouTube — Mozilla Firefox", "youtube"},
        {"Gnome-terminal", "Inbox", "youtube"},
        {"Gnome-terminal", "Inbox (3)", "terminal"},
        // Titles are not trimmed.
        {"Gnome-terminal", " inbox", "terminal"},
        {"Slack", "youtube and github", "youtube"},
        {"Slack", "GitHub", "github"},
        {"Slack", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.app) + " / " + c.title.toStdString());
        const auto rule = lines.match(QString::fromUtf8(c.app), c.title);
        ASSERT_EQ(rule.has_value(), c.rule.has_value());
        if (rule) {
            EXPECT_EQ(rule->keys.first(), *c.rule);
        }
    }
}

// Puts an environment variable and the working directory back afterwards.
class AppLinesFile : public ::testing::Test {
protected:
    void SetUp() override {
        hadLines = qEnvironmentVariableIsSet("PEMMET_LINES");
        oldLines = qgetenv("PEMMET_LINES");
        oldDir = QDir::currentPath();
    }
    void TearDown() override {
        if (hadLines)
            qputenv("PEMMET_LINES", oldLines);
        else
            qunsetenv("PEMMET_LINES");
        QDir::setCurrent(oldDir);
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString firstKey() const {
        const AppLines lines;
        return lines.rules.empty() ? QString() : lines.rules.front().keys.first();
    }

    QTemporaryDir tmp;
    bool hadLines = false;
    QByteArray oldLines;
    QString oldDir;
};

TEST_F(AppLinesFile, AppLinesFileIsFoundInOrder) {
    write(tmp.filePath("env.txt"), "app fromenv\nHi.\n");
    write(tmp.filePath("bad.txt"), "app broken\nCaf\xE9.\n"); // Latin-1: not UTF-8
    write(tmp.filePath("work/Lines/apps.txt"), "app fromworkdir\nHi.\n");
    ASSERT_TRUE(QDir::setCurrent(tmp.filePath("work")));

    qputenv("PEMMET_LINES", tmp.filePath("env.txt").toLocal8Bit());
    EXPECT_EQ(firstKey(), "fromenv");
    qputenv("PEMMET_LINES", tmp.filePath("missing.txt").toLocal8Bit());
    EXPECT_EQ(firstKey(), "fromworkdir");
    qputenv("PEMMET_LINES", tmp.filePath("bad.txt").toLocal8Bit());
    EXPECT_EQ(firstKey(), "fromworkdir");

    // Neither a FIFO (the read would block) nor an endless device nor a huge file is read; each is
    // passed over with one warning.
    const QString fifo = tmp.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    write(tmp.filePath("huge.txt"), QByteArray(AppLines::maxFileBytes + 1, '\n'));
    for (const QString& named : {fifo, QStringLiteral("/dev/zero"), tmp.filePath("huge.txt")}) {
        SCOPED_TRACE(named.toStdString());
        qputenv("PEMMET_LINES", named.toLocal8Bit());
        testlog::LogCapture log;
        EXPECT_EQ(firstKey(), "fromworkdir");
        EXPECT_EQ(log.count({"Not reading " + named}), 1);
    }

    // Nothing in the working directory: the bundled rules.
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    const auto bundled = AppLines::findText();
    ASSERT_TRUE(bundled);
    QFile shipped(PEMMET_SOURCE_DIR "/resources/Lines/apps.txt");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(*bundled, QString::fromUtf8(shipped.readAll()));
}

// Every line of the shipped rules means something: a header opening a block with keys, a hint or a line of
// speech inside one, a comment, or a blank line between blocks; and every block becomes a rule.
TEST(AppLines, ShippedRulesParseFully) {
    QFile file(PEMMET_SOURCE_DIR "/resources/Lines/apps.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const std::vector<Rule> rules = AppLines::parse(text);

    int blocks = 0;
    int speech = 0;
    bool open = false;
    bool hasLines = false;
    QStringList keysSeen;
    const QStringList rows = text.split('\n');
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString line = rows[i].trimmed();
        SCOPED_TRACE(QString("line %1: %2").arg(i + 1).arg(line).toStdString());
        if (line.isEmpty()) {
            if (open) {
                EXPECT_TRUE(hasLines) << "block without lines";
            }
            open = false;
            continue;
        }
        if (line.startsWith('#')) continue;
        if (!open) {
            ASSERT_TRUE(line.startsWith("app ") || line.startsWith("site ")) << "stray line outside a block";
            open = true;
            hasLines = false;
            ++blocks;
            continue;
        }
        EXPECT_FALSE(line.startsWith("app ") || line.startsWith("site ")) << "header inside a block";
        if (line.startsWith("hint ")) continue;
        hasLines = true;
        ++speech;
        EXPECT_LE(line.size(), 120) << "too long to say";
    }
    EXPECT_EQ(int(rules.size()), blocks);
    int parsedLines = 0;
    for (const Rule& rule : rules) {
        parsedLines += int(rule.lines.size());
        EXPECT_TRUE(rule.hint) << rule.keys.first().toStdString();
        for (const QString& key : rule.keys) {
            EXPECT_FALSE(keysSeen.contains((rule.site ? "site " : "app ") + key)) << key.toStdString();
            keysSeen << (rule.site ? "site " : "app ") + key;
        }
    }
    EXPECT_EQ(parsedLines, speech);
    EXPECT_GE(rules.size(), 40u);

    // No key is shadowed by an earlier rule: a name or title that is exactly the key finds its own rule.
    const AppLines shipped(rules);
    for (const Rule& rule : rules) {
        for (const QString& key : rule.keys) {
            const QString text = key.startsWith('=') ? key.mid(1) : key;
            const auto found = rule.site ? shipped.match("", text) : shipped.match(text, "");
            ASSERT_TRUE(found) << key.toStdString();
            EXPECT_EQ(found->keys.first(), rule.keys.first()) << key.toStdString();
        }
    }

    // Spot checks against names as the desktop reports them.
    struct Case {
        const char* app;
        const char* title;
        const char* rule;
    };
    for (const Case& c : std::vector<Case>{
             {"firefox", "", "firefox"},
             {"Google-chrome", "New Tab - Google Chrome", "google-chrome"},
             {"Code", "main.cpp - pemmet - Visual Studio Code", "=code"},
             {"XTerm", "", "terminal"},
             {"org.gnome.Nautilus", "Home", "nautilus"},
             {"libreoffice-writer", "Untitled 1 - LibreOffice Writer", "libreoffice-writer"},
             {"firefox", "(3) Cats - YouTube — Mozilla Firefox", "youtube"},
             {"Gnome-terminal", "vim notes.txt", "vim"},
         }) {
        SCOPED_TRACE(c.app);
        const auto rule = shipped.match(c.app, c.title);
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->keys.first(), c.rule);
    }
}

} // namespace
