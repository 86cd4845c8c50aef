#include "desk/StatusItem.h"
#include "desk/StatusNotifierItem.h"

#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

using testloop::waitUntil;

// A panel's status-notifier watcher: it takes the items that register.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
public:
    QStringList items;
public slots:
    void RegisterStatusNotifierItem(const QString& service) { items << service; }
};

// No tray at the start (the offscreen platform has none, and no watcher is on the bus yet): one line
// says so; a status-notifier watcher coming up later gets his item, which shows his emoji and title
// and answers clicks; a watcher that starts anew hears from him again.
class StatusItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.started());
        panel = bus.connect("status-panel");
        pet = bus.connect("status-pet");
    }
    void startWatcher() {
        ASSERT_TRUE(panel.registerService(desk::StatusNotifierItem::watcherService));
        ASSERT_TRUE(
            panel.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllSlots));
    }
    void stopWatcher() {
        panel.unregisterObject("/StatusNotifierWatcher");
        ASSERT_TRUE(panel.unregisterService(desk::StatusNotifierItem::watcherService));
    }
    QVariant property(const QString& service, const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(service, desk::StatusNotifierItem::itemPath,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = panel.call(get, QDBus::BlockWithGui, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    void call(const QString& service, const char* method, int x, int y) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, desk::StatusNotifierItem::itemPath,
                                                        "org.kde.StatusNotifierItem", method);
        m << x << y;
        panel.call(m, QDBus::BlockWithGui, 5000);
    }

    testbus::PrivateBus bus;
    QDBusConnection panel{QString()}, pet{QString()};
    FakeWatcher watcher;
};

} // namespace

TEST_F(StatusItemTest, ATrayThatComesLaterGetsHisItem) {
    testlog::LogCapture log;
    desk::StatusItem item(pet);
    int clicks = 0, quits = 0;
    item.onClick = [&] { ++clicks; };
    item.onQuit = [&] { ++quits; };
    item.setTitle(desk::StatusItem::emoji + " 25");
    EXPECT_FALSE(item.isShown());
    EXPECT_EQ(log.count({"No system tray yet"}), 1) << log.lines.join('\n').toStdString();

    testloop::spin(200);
    startWatcher();
    ASSERT_TRUE(waitUntil([&] { return !watcher.items.isEmpty(); })) << "the item never registered";
    const QString service = watcher.items.front();
    EXPECT_TRUE(service.startsWith("org.kde.StatusNotifierItem-")) << service.toStdString();
    EXPECT_TRUE(waitUntil([&] { return item.isShown(); }));
    EXPECT_EQ(log.count({"No system tray yet"}), 1) << "said once";

    // What the panel reads: his title and his emoji as a 64 x 64 ARGB picture.
    EXPECT_EQ(property(service, "Title").toString(), desk::StatusItem::emoji + " 25");
    EXPECT_EQ(property(service, "Status").toString(), "Active");
    const QVariant pixmaps = property(service, "IconPixmap");
    ASSERT_TRUE(pixmaps.canConvert<QDBusArgument>());
    const auto icon = qdbus_cast<desk::SniPixmaps>(pixmaps.value<QDBusArgument>());
    ASSERT_EQ(icon.size(), 1);
    EXPECT_EQ(icon[0].width, 64);
    EXPECT_EQ(icon[0].height, 64);
    EXPECT_EQ(icon[0].argb, desk::StatusNotifierItem::pixmapOf(
                                desk::StatusItem::emojiPixmap(desk::StatusItem::emoji).toImage())
                                .argb);
    item.setTitle(desk::StatusItem::emoji + " 30");
    EXPECT_EQ(property(service, "Title").toString(), desk::StatusItem::emoji + " 30");

    // A click opens his menu; a right click offers Quit where the panel says.
    call(service, "Activate", 10, 1050);
    EXPECT_TRUE(waitUntil([&] { return clicks == 1; }));
    call(service, "ContextMenu", 40, 1000);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "Quit");
    menu->actions().front()->trigger();
    EXPECT_EQ(quits, 1);
    menu->close();

    // The panel restarts: its new watcher hears from him again.
    stopWatcher();
    watcher.items.clear();
    startWatcher();
    EXPECT_TRUE(waitUntil([&] { return watcher.items == QStringList{service}; }));
    EXPECT_EQ(clicks, 1);
}

// The ARGB32 pixels go out in network byte order: alpha, red, green, blue.
TEST(StatusNotifierItem, PixmapIsArgbInNetworkOrder) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0x44));
    image.setPixel(1, 0, qRgba(0xAA, 0xBB, 0xCC, 0xFF));
    const desk::SniPixmap p = desk::StatusNotifierItem::pixmapOf(image);
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 1);
    EXPECT_EQ(p.argb, QByteArray("\x44\x11\x22\x33\xFF\xAA\xBB\xCC", 8));
}

#include "StatusItemTest.moc"
