#pragma once

struct pa_mainloop_api;

// The sound server library's event-loop interface served by Qt's own loop (socket notifiers and
// timers), so that every one of its callbacks runs on the main thread between frames, and no thread of
// its own wakes the process.
namespace PulseMainloop {

// The process-wide adapter; valid for the life of the process. Main thread only.
pa_mainloop_api* api();

} // namespace PulseMainloop
