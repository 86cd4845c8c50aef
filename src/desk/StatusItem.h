#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace desk {

class StatusNotifierItem;
class TrayManagerWatch;

// The creature's item in the panel's system tray: an emoji icon, a tooltip with the title text, a
// left click for the menu and a context menu with Quit. Where no tray is there at start (the panel may
// come up after him at login), it says so once and waits for one: an XEmbed tray manager announcing
// itself on the root window, or a status-notifier watcher on the session bus; the icon shows then.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    // The same, with the session bus given (a test's own).
    explicit StatusItem(const QDBusConnection& bus, QObject* parent = nullptr);
    ~StatusItem() override;

    // The text shown with the item (e.g. "😤 25").
    void setTitle(const QString& title);
    QString title() const { return title_; }

    // True when a tray took the item.
    bool isShown() const;
    // Where the icon sits on screen (global pixels, y down); nothing when the tray cannot tell.
    std::optional<QRect> iconGeometry() const;

    // The icon's emoji drawn from the colour emoji font, size × size pixels.
    static QPixmap emojiPixmap(const QString& emoji, int size = 64);

    std::function<void()> onClick;
    // Default: quit the application.
    std::function<void()> onQuit;

    static inline const QString emoji = QStringLiteral("😤");

private:
    void waitForTray();
    // A tray may have come: the icon goes into it.
    void trayAppeared();
    void makeTrayIcon();
    void makeNotifierItem();

    QDBusConnection bus_;
    QString title_ = emoji;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<StatusNotifierItem> notifier_;
    std::unique_ptr<TrayManagerWatch> trayManagers_;
    std::unique_ptr<QDBusServiceWatcher> watchers_;
};

} // namespace desk
