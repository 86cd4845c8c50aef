// The README's Layout section against the tree: every path it names exists, and it names every folder of
// src/.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString root = QStringLiteral(PEMMET_SOURCE_DIR);

// The text under "## Layout" up to the next heading of its level.
QString layoutSection() {
    QFile file(root + "/README.md");
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("\n## Layout\n"));
    if (start < 0) return {};
    const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
    return text.mid(start, end < 0 ? -1 : end - start);
}

// Every path of the tree in backticks (`src/kit/`, `resources/Sprites/sprites.txt`), without the ones
// that stand for many (`tests/unit/<folder>/<File>Test.cpp`).
QStringList namedPaths(const QString& section) {
    QStringList paths;
    static const QRegularExpression quoted(
        QStringLiteral("`((?:src|tests|bench|resources|scripts)/[^`\\s]*)`"));
    for (const auto& m : quoted.globalMatch(section))
        if (!m.captured(1).contains(u'<')) paths << m.captured(1);
    return paths;
}

} // namespace

TEST(ReadmeLayout, NamesEveryFolderOfSrcAndOnlyPathsThatExist) {
    const QString section = layoutSection();
    ASSERT_FALSE(section.isEmpty()) << "README.md has no Layout section";
    const QStringList named = namedPaths(section);
    ASSERT_FALSE(named.isEmpty());

    for (const QString& path : named)
        EXPECT_TRUE(QFileInfo::exists(root + "/" + path)) << "named but missing: " << path.toStdString();

    QDirIterator folders(root + "/src", QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int seen = 0;
    while (folders.hasNext()) {
        const QString folder = QDir(root).relativeFilePath(folders.next()) + "/";
        ++seen;
        EXPECT_TRUE(named.contains(folder)) << "not named in the Layout section: " << folder.toStdString();
    }
    EXPECT_GE(seen, 10);
}
