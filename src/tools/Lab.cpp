#include "tools/Lab.h"

#include "desk/Desktop.h"
#include "services/Defaults.h"
#include "tools/LabDesktop.h"
#include "visits/VisitTrip.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace Lab {

bool active = false;
bool headless = false;
QSizeF size{1280, 720};
double floor = 64;
QPointF pointer{-4000, -4000};
std::optional<std::vector<Surface>> stageWindows;
bool& asDeveloper = VisitTrip::asDeveloper;
std::function<VisitLink::Ptr(ZibScene&)>& host = VisitTrip::pretendHost;

namespace {
std::unique_ptr<QTemporaryDir>& dataFolder() {
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}
// What begin() found, for end() to put back.
struct Before {
    QByteArray data;
    QString settings;
};
Before& before() {
    static Before saved;
    return saved;
}
} // namespace

const std::vector<Surface>& defaultWindows() {
    static const std::vector<Surface> list = {
        {300, 120, 430, 9001, 120, "Notes"},
        {420, 820, 1130, 9002, 820, "Firefox"},
    };
    return list;
}

const std::vector<Surface>& windows() {
    return stageWindows ? *stageWindows : defaultWindows();
}

QColor wallpaper() {
    return QColor::fromRgbF(0.36f, 0.47f, 0.62f, 1);
}

void installDesktop() {
    desk::Desktop::install(std::make_unique<LabDesktop>());
}

void begin(bool isHeadless) {
    if (!active) before() = {qgetenv("PEMMET_DATA_DIR"), Defaults::shared().path()};
    active = true;
    headless = isHeadless;
    installDesktop();
    // An unusable TMPDIR gives an empty temporary path, which would put the folder at the root.
    const QString parent = QDir::tempPath();
    if ((!dataFolder() || !dataFolder()->isValid()) && !parent.isEmpty() && QFileInfo(parent).isDir())
        dataFolder() = std::make_unique<QTemporaryDir>(parent + "/pemmet-lab-XXXXXX");
    // Set every time, so nothing that moved them since can lead the lab to the user's own files. Without
    // a private folder the data goes to a path that can never be a folder: writes fail quietly and the
    // run keeps its memory in memory.
    const bool made = dataFolder() && dataFolder()->isValid();
    const QString folder = made ? dataFolder()->path() : QStringLiteral("/dev/null/pemmet-lab");
    qputenv("PEMMET_DATA_DIR", folder.toLocal8Bit());
    Defaults::redirect(made ? folder + "/defaults.json" : QString()); // none: settings in memory only
}

void end() {
    if (!active) return;
    active = false;
    headless = false;
    desk::Desktop::install(nullptr);
    dataFolder().reset();
    if (before().data.isEmpty())
        qunsetenv("PEMMET_DATA_DIR");
    else
        qputenv("PEMMET_DATA_DIR", before().data);
    Defaults::redirect(before().settings);
}

} // namespace Lab
