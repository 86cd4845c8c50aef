#pragma once

#include <QString>

// The version shown by the menu panel and the settings. There is no update framework on this
// platform, so no update checks run.
namespace Updates {
// The short version and the build, as "0.1.0 (0)".
QString version();
} // namespace Updates
