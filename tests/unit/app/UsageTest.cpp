#include "app/Usage.h"

#include "app/Switches.h"
#include "support/RunPemmet.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString sourceFile(const QString& path) {
    QFile file(QStringLiteral(PEMMET_SOURCE_DIR "/") + path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every distinct match of `pattern`'s first group in `text`.
QStringList matches(const QString& text, const QString& pattern) {
    QStringList found;
    for (const auto& m : QRegularExpression(pattern).globalMatch(text))
        if (!found.contains(m.captured(1))) found << m.captured(1);
    return found;
}

} // namespace

// Asked for help or the version, the program prints it and ends, with or without a display, whatever
// else is on the command line: it never starts the pet (which would take the session's one place) and
// never runs a switch.
TEST(Usage, HelpAndVersionPrintAndEndWithoutStartingAnything) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray help = Usage::help().toUtf8();
    // The version of the project in CMakeLists.txt.
    const QStringList project = matches(sourceFile("CMakeLists.txt"), "project\\(Pemmet VERSION ([0-9.]+)");
    ASSERT_EQ(project.size(), 1);
    const QByteArray version = "Pemmet " + project.first().toUtf8() + "\n";
    struct Case {
        QStringList args;
        QByteArray display; // empty: unset
        QByteArray out;
    };
    const Case cases[] = {
        {{"--help"}, "", help},
        {{"-h"}, ":917", help}, // a display that is not there
        {{"--version"}, "", version},
        {{"--pixels", home.filePath("sheet.png"), "--version"}, "", version},
        {{"--version", "--help"}, "", help},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        auto env = testprogram::privateHome(home.path());
        if (!c.display.isEmpty()) env.insert("DISPLAY", c.display);
        const auto run = testprogram::runPemmet(c.args, env);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, QByteArray());
    }
    EXPECT_FALSE(QFile::exists(home.filePath("sheet.png")));
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << "nothing was made in the home";
}

// The help, the README and the manual name the same switches and environment variables: a switch or
// variable added to one and not the others is caught here.
TEST(Usage, HelpManualAndReadmeListTheSameSwitchesAndVariables) {
    const QString help = Usage::help();
    // The manual writes "\-" for a dash.
    const QString manual = sourceFile("resources/install/pemmet.1.in").remove(QLatin1Char('\\'));
    ASSERT_FALSE(manual.isEmpty());
    const QString readme = sourceFile("README.md");
    ASSERT_FALSE(readme.isEmpty());

    QStringList switches = {"--help", "--version"};
    for (const auto& e : Switches::table())
        switches << QString::fromLatin1(e.name);
    // The README's developer switches: each line of its list that calls the program.
    const QStringList listed = matches(readme, QStringLiteral("\\n    \\S*pemmet (--[a-z-]+)"));
    EXPECT_GE(listed.size(), 8) << "the README's list of switches was not found";
    for (const QString& name : listed)
        EXPECT_TRUE(switches.contains(name)) << name.toStdString() << " is in the README only";
    const QStringList variables = matches(help, QStringLiteral("\\n  ([A-Z][A-Z_]+)\\n"));
    EXPECT_GE(variables.size(), 16);
    // Every variable the README names for him, as `NAME`, `NAME=...` or `$NAME/...` (the relay server's
    // section that follows names the relay's own).
    const QString forHim = readme.left(readme.indexOf(QLatin1String("\n## The relay server")));
    const QStringList named = matches(forHim, QStringLiteral("`\\$?([A-Z][A-Z0-9_]{2,})[`=/]"));
    EXPECT_GE(named.size(), 12) << "the README's variables were not found";
    for (const QString& name : named) {
        if (name.startsWith(QLatin1String("DESKTOP_SESSION_"))) continue; // the test session script's own
        EXPECT_TRUE(variables.contains(name)) << name.toStdString() << " is in the README, not the help";
    }

    for (const QString& name : switches) {
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + name)) << name.toStdString() << " not in the help";
        EXPECT_TRUE(manual.contains(name)) << name.toStdString() << " not in the manual";
    }
    for (const QString& name : variables)
        EXPECT_TRUE(manual.contains(QStringLiteral(".B ") + name))
            << name.toStdString() << " not in the manual";
    // The practice friend's own switches are in both.
    for (const char* name :
         {"--knock", "--online", "--as", "--owner", "--pet", "--shut", "--knock-random", "--knock-code"}) {
        EXPECT_TRUE(help.contains(QLatin1String(name))) << name;
        EXPECT_TRUE(manual.contains(QLatin1String(name))) << name;
    }
}
