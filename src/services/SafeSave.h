#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Replacing a file whole, so that a failure at any step leaves the old file exactly as it was. The new
// bytes go to a temporary file beside it ("<name>.XXXXXX", six letters or digits), which is written,
// flushed to the disk and closed, each step checked, and only then renamed over the old one; the folder
// is flushed last so the rename itself lasts. A full disk, a quota or an I/O error therefore costs the
// new bytes only, never the old file.
namespace SafeSave {

enum class Step { open, write, sync, close, rename, syncFolder };

struct Outcome {
    bool saved = false;
    Step failedAt = Step::open; // when not saved
    int error = 0;              // the errno of that step
    QString step() const;       // "write"
    QString why() const;        // "No space left on device"
    QString reason() const;     // "write: No space left on device"
};

// Replaces the file at `path` (a link is followed to the file it names) with `bytes`. The new file is
// readable by the user alone (0600) when `privateMode`, else as the process's umask allows. With
// `keepPrevious`, the file being replaced stays as "<file>.previous" (when it held anything), a copy to
// fall back on should the new one ever be found damaged. The folder must exist.
Outcome replace(const QString& path, const QByteArray& bytes, bool privateMode, bool keepPrevious);

// Where replace() keeps the file it replaced (beside the file a link names, for a link).
QString previousOf(const QString& path);

// True when `entry` (a bare file name) is one of the temporary files replace() makes beside
// `fileName`: a save cut short by a crash or a kill leaves them behind.
bool isTemporaryOf(const QString& entry, const QString& fileName);

// Removes the temporary files left beside `path` by saves that never finished, logging each. Only call
// it while no other copy of the program can be saving that file.
void removeLeftovers(const QString& path);

// The reason in a few words for the user, upper case for the pixel font: "DISK FULL".
QString words(int error);

// Tests only: asked before each step; an errno other than 0 makes that step fail with it instead.
extern std::function<int(Step)> fault;

} // namespace SafeSave
