#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reading a whole file that the program did not make itself or that may have been tampered with: only
// a regular file is read (a FIFO would block, a device may never end), and never more than a cap.
namespace FileRead {

struct Result {
    enum class Outcome {
        missing,    // nothing at the path (a dangling link counts as nothing)
        read,       // `bytes` holds the whole file
        unreadable, // there, but not a regular file or the read failed: `reason` says why
        tooLarge,   // a regular file larger than the cap
    };
    Outcome outcome = Outcome::missing;
    QByteArray bytes;
    QString reason;
};

// Reads the file at `path` (a ":/" resource path too) when it is a regular file of at most `maxBytes`.
Result read(const QString& path, qint64 maxBytes);

// A resource file's text, read as above and decoded as UTF-8; nothing when missing. A file that is
// there but refused (not a regular file, larger than `maxBytes`, unreadable, not UTF-8) also answers
// nothing, with one warning, so the caller goes on to its next candidate.
std::optional<QString> utf8(const QString& path, qint64 maxBytes);

} // namespace FileRead
