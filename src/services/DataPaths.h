#pragma once

#include <QString>

// Where the program keeps its files. Asking never creates anything: writers call ensureDirectory()
// before their first write.
namespace DataPaths {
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
// Makes `path` and any missing parents, each new one private to the user (0700). True when the folder
// exists afterwards.
bool ensureDirectory(const QString& path);
} // namespace DataPaths
