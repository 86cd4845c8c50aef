#pragma once

class AppDelegate;

// Fills in what the menu panel's views call: hiding, quitting, the version, the windows it opens and
// the visit state it shows.
namespace MenuPanelWiring {
void install(AppDelegate& app);
}
