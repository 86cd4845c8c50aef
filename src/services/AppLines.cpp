#include "services/AppLines.h"

#include "services/FileRead.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace {

const QString appHeader = QStringLiteral("app ");
const QString siteHeader = QStringLiteral("site ");
const QString hintKeyword = QStringLiteral("hint ");

bool isBlank(QChar c) {
    // A carriage return is dropped too, so a file saved with Windows line ends reads the same.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

QString trimmedBlanks(const QString& s) {
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

QStringList keysOf(const QString& rest) {
    QStringList keys;
    for (const QString& piece : rest.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = trimmedBlanks(piece).toLower();
        if (!key.isEmpty()) keys << key;
    }
    return keys;
}

bool keyMatches(const QString& key, const QString& text) {
    if (key.startsWith(QLatin1Char('='))) return text == key.mid(1);
    return text.contains(key);
}

} // namespace

AppLines& AppLines::shared() {
    static AppLines lines;
    return lines;
}

AppLines::AppLines() {
    if (const auto text = findText()) rules = parse(*text);
}

AppLines::AppLines(std::vector<Rule> rules)
    : rules(std::move(rules)) {}

std::optional<QString> AppLines::findText() {
    const QStringList candidates = {
        qEnvironmentVariable("PEMMET_LINES"),
        QDir::currentPath() + QStringLiteral("/Lines/apps.txt"),
        QStringLiteral(":/Lines/apps.txt"),
    };
    for (const QString& path : candidates)
        if (auto text = FileRead::utf8(path, maxFileBytes)) return text;
    return std::nullopt;
}

std::vector<AppLines::Rule> AppLines::parse(const QString& text) {
    std::vector<Rule> rules;
    Rule block;
    auto close = [&] {
        if (!block.keys.isEmpty() && !block.lines.isEmpty()) rules.push_back(block);
        block = Rule();
    };

    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = trimmedBlanks(raw);
        const bool open = !block.keys.isEmpty();
        if (line.isEmpty()) {
            if (open) close();
            continue;
        }
        if (line.startsWith(QLatin1Char('#'))) continue;
        if (!open) {
            if (line.startsWith(appHeader)) {
                block.keys = keysOf(line.mid(appHeader.size()));
                block.site = false;
            } else if (line.startsWith(siteHeader)) {
                block.keys = keysOf(line.mid(siteHeader.size()));
                block.site = true;
            }
            continue;
        }
        if (line.startsWith(hintKeyword))
            block.hint = line.mid(hintKeyword.size());
        else
            block.lines << line;
    }
    close();
    return rules;
}

std::optional<AppLines::Rule> AppLines::match(const QString& app, const QString& title) const {
    QString appKey = app.toLower();
    qsizetype from = 0;
    qsizetype to = appKey.size();
    auto dropped = [](QChar c) { return c == QLatin1Char(' ') || c.unicode() == 0x200E; };
    while (from < to && dropped(appKey[from]))
        ++from;
    while (to > from && dropped(appKey[to - 1]))
        --to;
    appKey = appKey.mid(from, to - from);
    const QString titleKey = title.toLower();

    auto firstOf = [this](bool site, const QString& text) -> std::optional<Rule> {
        for (const Rule& rule : rules) {
            if (rule.site != site) continue;
            for (const QString& key : rule.keys)
                if (keyMatches(key, text)) return rule;
        }
        return std::nullopt;
    };
    if (!titleKey.isEmpty())
        if (auto rule = firstOf(true, titleKey)) return rule;
    return firstOf(false, appKey);
}
