#include "services/SettingsView.h"

#include "services/Defaults.h"

bool SettingsView::allowed(const QString& key) {
    return Defaults::shared().boolean(key).value_or(true);
}
