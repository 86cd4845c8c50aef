#pragma once

#include <QByteArray>
#include <QString>

// The program's log (DataPaths::logFile()): language-model exchanges, watchdog notes and every warning
// of the program's own logging categories ("pemmet.*").
namespace LogFile {

// Appends `bytes` to the log at `path`, making it (0600) and its folder when missing. A link is never
// followed, and a log that is not a regular file owned by the user is refused: false, nothing written.
bool append(const QString& path, const QByteArray& bytes);

// From now on every "pemmet.*" warning of this process also goes to the log, as one line
// "[<UTC time>] <category>: <message>", besides standard error.
void captureWarnings();

} // namespace LogFile
