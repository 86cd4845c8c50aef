#include "desk/Desktop.h"

#include "desk/PretendDesktop.h"
#include "desk/X11Desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace desk {

namespace {
std::unique_ptr<Desktop>& sharedSlot() {
    static std::unique_ptr<Desktop> slot;
    return slot;
}
} // namespace

Desktop& Desktop::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = makeDesktop();
    return *slot;
}

void Desktop::install(std::unique_ptr<Desktop> desktop) {
    sharedSlot() = std::move(desktop);
}

std::optional<Desktop::Width> Desktop::mainWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return Width{double(screen->geometry().width()), screen->physicalSize().width()};
}

qint64 Desktop::ownPid() const {
    return QCoreApplication::applicationPid();
}

std::unique_ptr<Desktop> makeDesktop() {
    if (auto real = X11Desktop::connect()) return real;
    return std::make_unique<PretendDesktop>();
}

} // namespace desk
