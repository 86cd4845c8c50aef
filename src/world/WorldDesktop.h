#pragma once

namespace desk {
class Desktop;
}
class World;

// Points the world's display and window readers at a desktop, converting its top-left, y-down facts
// into the world's terms.
void connectWorld(World& world, desk::Desktop& desktop);
