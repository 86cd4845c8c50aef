#include "tools/Lab.h"

#include "desk/Desktop.h"
#include "services/Defaults.h"
#include "tools/LabDesktop.h"

#include <QTemporaryDir>
#include <memory>

namespace Lab {

bool active = false;
bool headless = false;
QSizeF size{1280, 720};
double floor = 64;
QPointF pointer{-4000, -4000};
std::optional<std::vector<Surface>> stageWindows;
bool asDeveloper = false;

namespace {
std::unique_ptr<QTemporaryDir>& dataFolder() {
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}
} // namespace

void installDesktop() {
    desk::Desktop::install(std::make_unique<LabDesktop>());
}

void begin(bool isHeadless) {
    active = true;
    headless = isHeadless;
    installDesktop();
    if (!dataFolder()) {
        dataFolder() = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/pemmet-lab-XXXXXX");
        if (dataFolder()->isValid()) {
            qputenv("PEMMET_DATA_DIR", dataFolder()->path().toLocal8Bit());
            Defaults::redirect(dataFolder()->path() + "/defaults.json");
        } else {
            Defaults::redirect(QString()); // keeps settings in memory only
        }
    }
}

} // namespace Lab
