#pragma once

class AppDelegate;

// Fills in what the settings window calls: the visit transports, the relay, Discord and the version.
namespace SettingsWiring {
void install(AppDelegate& app);
}
