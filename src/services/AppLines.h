#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What he may say about the application in front, or about the site or document its window shows. The
// rules come from a plain-text file, read once:
//
//   # a comment
//   app firefox, =code          application rule: keys matched against the application name
//   site youtube                site rule: keys matched against the window title
//   hint what it is, for the language model
//   A canned line.
//   Another canned line.
//   (a blank line closes the block)
//
// Keys are lower-cased; a key beginning with "=" must equal the whole name or title, any other key
// only has to be contained in it. Site rules win over application rules; earlier rules win over later.
// Main thread only.
class AppLines {
public:
    struct Rule {
        // At least one, each lower-cased, trimmed and not empty. The first names the rule.
        QStringList keys;
        bool site = false;
        std::optional<QString> hint;
        // At least one.
        QStringList lines;

        bool operator==(const Rule&) const = default;
    };

    // A rules file beyond this is passed over: the bundled one is a few kilobytes.
    static constexpr qint64 maxFileBytes = qint64{1024} * 1024;

    std::vector<Rule> rules;

    // Made on first use from the first readable file of: $PEMMET_LINES, "Lines/apps.txt" under the working
    // directory, the bundled copy.
    static AppLines& shared();

    // Finds and parses the rules file as shared() does.
    AppLines();
    explicit AppLines(std::vector<Rule> rules);

    static std::vector<Rule> parse(const QString& text);
    // The text of the first candidate file that exists and is a regular file of valid UTF-8 within
    // maxFileBytes; each one passed over is logged.
    static std::optional<QString> findText();

    // `title` is empty when the window has none.
    std::optional<Rule> match(const QString& app, const QString& title) const;
};
