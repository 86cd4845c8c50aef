#include "desk/FileShell.h"

#include "kit/Logging.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace desk {

namespace {

std::unique_ptr<FileShell>& sharedSlot() {
    static std::unique_ptr<FileShell> slot;
    return slot;
}

void openFolder(const QString& path) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    if (!QDesktopServices::openUrl(folder)) qCInfo(logDesk) << "could not open the folder" << folder;
}

} // namespace

FileShell& FileShell::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<DesktopFileShell>();
    return *slot;
}

void FileShell::install(std::unique_ptr<FileShell> shell) {
    sharedSlot() = std::move(shell);
}

void DesktopFileShell::reveal(const QString& path) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path);
        return;
    }
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asynchronous: a file manager that is slow to start must not hold up the frame loop.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* w) {
        if (w->isError()) {
            qCInfo(logDesk) << "no file manager answered:" << w->error().message();
            openFolder(path);
        }
        w->deleteLater();
    });
}

void DesktopFileShell::copyImage(const QImage& image) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    QGuiApplication::clipboard()->setImage(image);
}

} // namespace desk
