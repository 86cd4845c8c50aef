#include "desk/StatusItem.h"

#include "desk/StatusNotifierItem.h"
#include "desk/TrayManagerWatch.h"
#include "kit/Logging.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

namespace desk {

StatusItem::StatusItem(QObject* parent)
    : StatusItem(QDBusConnection::sessionBus(), parent) {}

StatusItem::StatusItem(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus) {
    onQuit = [] { QCoreApplication::quit(); };
    menu_ = std::make_unique<QMenu>();
    QAction* quit = menu_->addAction(QStringLiteral("Quit"));
    connect(quit, &QAction::triggered, this, [this] {
        if (onQuit) onQuit();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        makeTrayIcon();
        return;
    }
    qCWarning(logDesk) << "No system tray yet: his icon shows when a panel with a tray starts (until then, "
                          "starting pemmet again opens his menu)";
    waitForTray();
}

StatusItem::~StatusItem() {
    tray_.reset(); // before the menu it refers to
}

void StatusItem::waitForTray() {
    trayManagers_ = std::make_unique<TrayManagerWatch>();
    // Qt hears the announcement too: look once it has.
    trayManagers_->onManager = [this] { QTimer::singleShot(0, this, [this] { trayAppeared(); }); };
    if (!bus_.isConnected()) return;
    watchers_ = std::make_unique<QDBusServiceWatcher>(StatusNotifierItem::watcherService, bus_,
                                                      QDBusServiceWatcher::WatchForRegistration);
    connect(watchers_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (notifier_)
            notifier_->registerWithWatcher(); // a host started anew: tell it again
        else
            trayAppeared();
    });
    // A watcher already there waits for its host: the item goes to it now and shows with the host.
    if (bus_.interface() && bus_.interface()->isServiceRegistered(StatusNotifierItem::watcherService))
        trayAppeared();
}

void StatusItem::trayAppeared() {
    if (tray_ || notifier_) return;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        makeTrayIcon();
    } else if (bus_.isConnected() && bus_.interface() &&
               bus_.interface()->isServiceRegistered(StatusNotifierItem::watcherService)) {
        makeNotifierItem();
    } else {
        return;
    }
    trayManagers_.reset();
    qCInfo(logDesk) << "a system tray appeared: his icon is in it";
}

void StatusItem::makeTrayIcon() {
    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setIcon(QIcon(emojiPixmap(emoji)));
    tray_->setToolTip(title_);
    tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A quick second click arrives as a double click: it is still a click on the icon.
        const bool click = reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick;
        if (click && onClick) onClick();
    });
    tray_->show();
}

void StatusItem::makeNotifierItem() {
    notifier_ = std::make_unique<StatusNotifierItem>(bus_, emojiPixmap(emoji).toImage(), title_);
    notifier_->onActivate = [this](QPoint) {
        if (onClick) onClick();
    };
    notifier_->onContextMenu = [this](QPoint at) { menu_->popup(at); };
    notifier_->registerWithWatcher();
}

void StatusItem::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    if (tray_) tray_->setToolTip(title_);
    if (notifier_) notifier_->setTitle(title_);
}

bool StatusItem::isShown() const {
    return (tray_ && tray_->isVisible()) || (notifier_ && notifier_->registered());
}

std::optional<QRect> StatusItem::iconGeometry() const {
    if (!tray_) return std::nullopt;
    const QRect r = tray_->geometry();
    if (r.isEmpty()) return std::nullopt;
    return r;
}

QPixmap StatusItem::emojiPixmap(const QString& text, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(size * 13 / 16);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    painter.end();
    return pixmap;
}

} // namespace desk
