#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The program's own small files (settings, memory, statistics): written whole and atomically,
// readable by the user alone, and never written over unread when they turn out damaged.
namespace PrivateFile {

// Replaces the file at `path` with `bytes` in one step, mode 0600, making its folder (0700) when
// missing. False when nothing was written.
bool write(const QString& path, const QByteArray& bytes);

// Moves a damaged file out of the way to "<path>.bad-<yyyyMMdd-HHmmss>" (local `when`), adding "-1",
// "-2", ... when that name is taken. False when it could not be moved: it must then not be replaced.
bool moveAside(const QString& path, const QDateTime& when);

} // namespace PrivateFile
