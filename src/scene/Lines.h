#pragma once

#include <QString>
#include <QStringList>

// The scene's fixed line tables, and a picker that never gives the same line twice in a row for one
// table.
namespace Lines {

extern const QStringList landed;
extern const QStringList grabbed;

// A random line of `table`, never the one `key` gave last time (unless the table has only one).
QString pick(const QString& key, const QStringList& table);

} // namespace Lines
