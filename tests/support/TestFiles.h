#pragma once

// Small helpers for tests that look at files and settings.

#include "services/Defaults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace testfiles {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `text` to `path`, making its folders first; a failure is the test's.
inline void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    f.write(text);
}

// The file's permission bits, or -1 when it does not exist.
inline int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

// Points the shared settings store at an empty file of its own for as long as it lives.
class ScopedDefaults {
public:
    ScopedDefaults()
        : previous_(Defaults::shared().path()) {
        Defaults::redirect(file());
    }
    ~ScopedDefaults() { Defaults::redirect(previous_); }
    ScopedDefaults(const ScopedDefaults&) = delete;
    ScopedDefaults& operator=(const ScopedDefaults&) = delete;

    QString file() const { return dir_.path() + QStringLiteral("/defaults.json"); }
    QByteArray bytes() const { return readAll(file()); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

} // namespace testfiles
