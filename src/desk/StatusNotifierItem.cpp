#include "desk/StatusNotifierItem.h"

#include "kit/Logging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QtEndian>
#include <unistd.h>

namespace desk {

QDBusArgument& operator<<(QDBusArgument& out, const SniPixmap& pixmap) {
    out.beginStructure();
    out << pixmap.width << pixmap.height << pixmap.argb;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, SniPixmap& pixmap) {
    in.beginStructure();
    in >> pixmap.width >> pixmap.height >> pixmap.argb;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const SniToolTip& tip) {
    out.beginStructure();
    out << tip.iconName << tip.icon << tip.title << tip.text;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, SniToolTip& tip) {
    in.beginStructure();
    in >> tip.iconName >> tip.icon >> tip.title >> tip.text;
    in.endStructure();
    return in;
}

SniPixmap StatusNotifierItem::pixmapOf(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap out{argb.width(), argb.height(), QByteArray()};
    out.argb.reserve(argb.width() * argb.height() * 4);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const quint32 big = qToBigEndian(row[x]); // the host reads A, R, G, B in that order
            out.argb.append(reinterpret_cast<const char*>(&big), 4);
        }
    }
    return out;
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, const QImage& icon, const QString& title)
    : bus_(std::move(bus))
    , service_(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid()))
    , title_(title)
    , icon_({pixmapOf(icon)}) {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    new StatusNotifierAdaptor(this);
    if (!bus_.registerService(service_) || !bus_.registerObject(itemPath, this)) {
        qCWarning(logDesk) << "cannot offer the tray item on the session bus:" << bus_.lastError().message();
        service_.clear();
    }
}

StatusNotifierItem::~StatusNotifierItem() {
    if (service_.isEmpty()) return;
    bus_.unregisterObject(itemPath);
    bus_.unregisterService(service_);
}

void StatusNotifierItem::registerWithWatcher() {
    if (service_.isEmpty()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                       watcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        registered_ = !done->isError();
        if (!registered_) qCWarning(logDesk) << "the tray did not take his item:" << done->error().message();
    });
}

void StatusNotifierItem::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    for (auto* adaptor : findChildren<StatusNotifierAdaptor*>(QString(), Qt::FindDirectChildrenOnly)) {
        emit adaptor->NewTitle();
        emit adaptor->NewToolTip();
    }
}

StatusNotifierAdaptor::StatusNotifierAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item)
    , item_(item) {}

void StatusNotifierAdaptor::Activate(int x, int y) {
    if (item_->onActivate) item_->onActivate(QPoint(x, y));
}

void StatusNotifierAdaptor::SecondaryActivate(int x, int y) {
    Activate(x, y);
}

void StatusNotifierAdaptor::ContextMenu(int x, int y) {
    if (item_->onContextMenu) item_->onContextMenu(QPoint(x, y));
}

void StatusNotifierAdaptor::Scroll(int, const QString&) {}

} // namespace desk
