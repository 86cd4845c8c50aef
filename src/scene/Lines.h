#pragma once

#include <QString>
#include <QStringList>

// The scene's fixed line tables, and a picker that never gives the same line twice in a row for one
// key.
namespace Lines {

extern const QStringList landed;
extern const QStringList grabbed;
extern const QStringList idle;
extern const QStringList fast;
extern const QStringList woken;

// A random line of `table`; for the same key never the same index twice in a row. An empty table
// gives "", a table of one line that line.
QString pick(const QStringList& table, const QString& key);

} // namespace Lines
