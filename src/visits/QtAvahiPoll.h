#pragma once

struct AvahiPoll;

// Avahi's event-loop interface served by Qt's own loop (socket notifiers and timers), so that every
// Avahi callback runs on the main thread between frames.
namespace QtAvahiPoll {

// The process-wide adapter; valid for the life of the process. Main thread only.
const AvahiPoll* api();

} // namespace QtAvahiPoll
