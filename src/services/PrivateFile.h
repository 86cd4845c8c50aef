#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// The program's own small files (settings, memory, statistics): written whole and atomically,
// readable by the user alone, and never written over unread when they turn out damaged.
namespace PrivateFile {

// Replaces the file at `path` with `bytes` in one step, mode 0600, making its folder (0700) when
// missing (SafeSave: a failed write, flush, sync or rename keeps the old file whole, and the file it
// replaces stays as "<path>.previous"). False when nothing was written; the first failure of each kind
// for a file is logged with its reason, and a success lets the next failure be logged again; the user
// hears of failures through FileTrouble. An empty path is a store that keeps nothing: false, quietly.
bool write(const QString& path, const QByteArray& bytes);

// Moves a damaged file out of the way to "<path>.bad-<yyyyMMdd-HHmmss>" (local `when`), adding "-1",
// "-2", ... when that name is taken, and logs both names and `why`. False when it could not be moved:
// it must then not be replaced.
bool moveAside(const QString& path, const QDateTime& when, const QString& why = QStringLiteral("damaged"));

// What a store found at its file on start.
struct Loaded {
    std::optional<QByteArray> bytes; // the file's contents, when there was one to decode
    bool writable = true;            // false: a file is there that must not be replaced unread
};

// Reads a store's file of at most `maxBytes`. A missing file gives no bytes. A file that is there but
// cannot be read (permissions, I/O error, not a regular file) is left exactly where it is, logged, and
// the store must not write over it. One beyond the cap is moved aside like a damaged one.
Loaded load(const QString& path, qint64 maxBytes, const QDateTime& when);

// As load(), for a store that can tell good bytes: a file that is empty or that `good` refuses is moved
// aside, and the copy the last save kept ("<path>.previous") is used instead when it is good, so a
// save cut short never passes for a fresh start. No bytes when neither is good.
Loaded load(const QString& path, qint64 maxBytes, const QDateTime& when,
            const std::function<bool(const QByteArray&)>& good);

} // namespace PrivateFile
