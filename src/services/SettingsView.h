#pragma once

#include <QString>

// The settings window. Its switch rows store Bools for behaviours that are on until the user turns them
// off; allowed() is how everyone else asks about them, at the moment of deciding.
class SettingsView {
public:
    // The stored flag when `key` holds a Bool; true when it is absent or holds anything else. Never writes.
    static bool allowed(const QString& key);
};
