#pragma once

#include "visits/VisitLink.h"
#include "world/Surface.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ZibScene;

// Lab mode: the real scene on a pretend screen, with a pretend pointer and pretend windows, and
// nothing written to the user's own settings or data. The switches are plain process-wide values.
namespace Lab {

extern bool active;
extern bool headless;
extern QSizeF size;
extern double floor;
extern QPointF pointer; // (-4000, -4000): no pointer
extern std::optional<std::vector<Surface>> stageWindows;
// The trip's own switches, under the lab's names: trips through black holes, and the pretend host
// that stands in for the friend's computer when he steps through his door.
extern bool& asDeveloper;
extern std::function<VisitLink::Ptr(ZibScene&)>& host;

// The two pretend windows shown while stageWindows is none.
const std::vector<Surface>& defaultWindows();
// stageWindows, else the default ones.
const std::vector<Surface>& windows();

// The pretend screen's colour, and the clear colour of frames drawn off screen.
QColor wallpaper();

struct Scenario {
    const char* name;
    const char* what; // one line, for lists and buttons
};
// The behaviours a lab scene can set off on demand, in the order lists and buttons show them.
const std::vector<Scenario>& scenarios();
QStringList scenarioNames();

// A started scene of `size` on the pretend screen: no language model, speaking, and silent when
// headless. Call begin() first.
std::shared_ptr<ZibScene> startScene(QColor background);
// A started scene on the pretend screen, with the screen's panel strip and windows drawn in. Call
// begin() first.
std::shared_ptr<ZibScene> makeScene();
// Sets off the scenario called `name` (exactly) in a scene made by makeScene(). An unknown name
// changes nothing and says so on stderr with the list of names.
void run(const QString& name, ZibScene& scene);
// What run() says for an unknown name.
QString unknownScenarioLine(const QString& name);

// Puts the lab's pretend desktop in place of the shared one.
void installDesktop();

// Enters lab mode: data goes to a fresh private temporary folder (PEMMET_DATA_DIR points there) and
// settings to a throw-away store in it; the lab's desktop is installed.
void begin(bool headless);
// Leaves lab mode: the folder goes, the shared desktop is chosen afresh, and the data folder and
// settings store are those from before begin().
void end();

} // namespace Lab
