#pragma once

#include <QByteArray>
#include <QString>

// The program's log (DataPaths::logFile()): language-model exchanges, watchdog notes and every warning
// of the program's own logging categories ("pemmet.*").
namespace LogFile {

// The most a log grows to before it is set aside as "<log>.1" (the one older copy, replaced each time).
constexpr qint64 capBytes = qint64{5} * 1024 * 1024;

// Appends `bytes` to the log at `path`, making it (0600) and its folder when missing; a log that would
// grow past `cap` bytes is first moved to "<path>.1" and started afresh. A link is never followed, and
// a log that is not a regular file owned by the user is refused: false, nothing written.
bool append(const QString& path, const QByteArray& bytes, qint64 cap = capBytes);

// From now on every "pemmet.*" warning of this process also goes to the log, as one line
// "[<UTC time>] <category>: <message>", besides standard error; control characters in the message are
// written as escapes in both.
void captureWarnings();

} // namespace LogFile
