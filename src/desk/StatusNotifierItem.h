#pragma once

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

namespace desk {

// One picture of an item's icon on the bus: width, height and ARGB32 pixels in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;
struct SniToolTip {
    QString iconName;
    SniPixmaps icon;
    QString title;
    QString text;
};

// The creature's item on a freedesktop status-notifier host (the D-Bus tray of Plasma, Xfce, LXQt and
// the like), for a host that comes up after him: Qt picks its D-Bus tray only for a host that is there
// when the first tray icon is made. It registers with the host's watcher, shows the icon and title, and
// answers a click (Activate) and a right click (ContextMenu) at the point the host gives.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");

    StatusNotifierItem(QDBusConnection bus, const QImage& icon, const QString& title);
    ~StatusNotifierItem() override;

    // Tells the watcher about the item (again, when a host starts anew); registered() once it took it.
    void registerWithWatcher();
    bool registered() const { return registered_; }
    QString serviceName() const { return service_; }

    void setTitle(const QString& title);
    QString title() const { return title_; }
    const SniPixmaps& icon() const { return icon_; }

    std::function<void(QPoint)> onActivate;
    std::function<void(QPoint)> onContextMenu;

    static SniPixmap pixmapOf(const QImage& image);

private:
    QDBusConnection bus_;
    QString service_;
    QString title_;
    SniPixmaps icon_;
    bool registered_ = false;
};

// The item's interface on the bus.
class StatusNotifierAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ noName)
    Q_PROPERTY(desk::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(desk::SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(desk::SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(desk::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    explicit StatusNotifierAdaptor(StatusNotifierItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("pemmet"); }
    QString title() const { return item_->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString noName() const { return {}; }
    SniPixmaps iconPixmap() const { return item_->icon(); }
    SniPixmaps noPixmaps() const { return {}; }
    SniToolTip toolTip() const { return {QString(), {}, item_->title(), QString()}; }
    bool itemIsMenu() const { return false; }
    // No exported menu: the host asks for ContextMenu instead.
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* item_;
};

QDBusArgument& operator<<(QDBusArgument& out, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& in, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& out, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& in, SniToolTip& tip);

} // namespace desk

Q_DECLARE_METATYPE(desk::SniPixmap)
Q_DECLARE_METATYPE(desk::SniToolTip)
