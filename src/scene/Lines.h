#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The scene's fixed line tables, and a picker that never gives the same line twice in a row for one
// key.
namespace Lines {

// A pastime: the prop sprite he holds ("" for none), what he is doing in words, the little sounds.
struct Hobby {
    QString emoji;
    QString doing;
    QStringList sounds;
};
// Something he wants: a thing-kind key (or "hat") and its words.
struct Wish {
    QString key;
    QString label;
};

extern const QStringList landed;
extern const QStringList grabbed;
extern const QStringList idle;
extern const QStringList fast;
extern const QStringList woken;
extern const QStringList pint;
extern const QStringList tipsy;
extern const std::vector<Hobby> hobbies;
extern const Hobby telly;
extern const Hobby plant;
extern const std::vector<Wish> wishes;

// The eight canned chats between him and Baz: four (speaker, line) pairs each, speaker 0 him, 1 Baz.
const std::vector<std::vector<std::pair<int, QString>>>& bazChats();

// A random line of `table`; for the same key never the same index twice in a row. An empty table
// gives "", a table of one line that line.
QString pick(const QStringList& table, const QString& key);

} // namespace Lines
