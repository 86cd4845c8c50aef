#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its files. Asking never creates anything: writers call ensureDirectory()
// before their first write. A folder that would be under a home folder when HOME is unset (or not an
// absolute path) is empty: a store at an empty path keeps nothing.
namespace DataPaths {
// $HOME when it is an absolute path, else empty.
QString homeDirectory();
// Why the settings or the data cannot be kept anywhere ("HOME IS NOT SET"), in a few words for the
// user; empty when they can.
QString whyNothingKept();
// PEMMET_DATA_DIR when set, else $XDG_DATA_HOME/Pemmet (default ~/.local/share/Pemmet).
QString dataDirectory();
// $XDG_STATE_HOME/Pemmet (default ~/.local/state/Pemmet).
QString logDirectory();
// The log of language-model exchanges and watchdog notes.
QString logFile();
// The user's desktop folder, where summary cards go (fallback ~/Desktop).
QString desktopDirectory();
// $XDG_CONFIG_HOME/Pemmet (default ~/.config/Pemmet).
QString configDirectory();
// The settings store, configDirectory() + "/defaults.json".
QString configFile();
// Every file the program stores: the settings, "memory.json" and "stats.json" (those without a folder
// left out).
QStringList storedFiles();
// Makes `path` and any missing parents, each new one private to the user (0700). True when the folder
// exists afterwards.
bool ensureDirectory(const QString& path);
} // namespace DataPaths
