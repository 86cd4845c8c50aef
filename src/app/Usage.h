#pragma once

#include <QString>
#include <QStringList>

// What `pemmet --help` and `pemmet --version` print. Both are answered before anything else looks at
// the command line or the display, so they work on a machine without one.
namespace Usage {

enum class Ask { nothing, help, version };

// "--help" (or "-h") or "--version" anywhere after the program's path; help wins when both are there.
Ask asked(const QStringList& args);

// Every switch with its arguments, in the order they are tested, and every environment variable read.
QString help();
// "Pemmet 0.1.0": the version of the build.
QString versionLine();

} // namespace Usage
