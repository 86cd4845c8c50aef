#pragma once

#include "world/Surface.h"

#include <QPointF>
#include <QSizeF>
#include <optional>
#include <vector>

// Lab mode: the real scene on a pretend screen, with a pretend pointer and pretend windows, and
// nothing written to the user's own settings or data. The switches are plain process-wide values.
namespace Lab {

extern bool active;
extern bool headless;
extern QSizeF size;
extern double floor;
extern QPointF pointer; // (-4000, -4000): no pointer
extern std::optional<std::vector<Surface>> stageWindows;
extern bool asDeveloper;

// Puts the lab's pretend desktop in place of the shared one.
void installDesktop();

// Enters lab mode: data goes to a fresh private temporary folder (PEMMET_DATA_DIR points there) and
// settings to a throw-away store in it; the lab's desktop is installed.
void begin(bool headless);
// Leaves lab mode: the folder goes, the shared desktop is chosen afresh, and the data folder and
// settings store are those from before begin().
void end();

} // namespace Lab
