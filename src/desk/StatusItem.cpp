#include "desk/StatusItem.h"

#include <QCoreApplication>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace desk {

StatusItem::StatusItem(QObject* parent)
    : QObject(parent) {
    onQuit = [] { QCoreApplication::quit(); };
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;

    menu_ = std::make_unique<QMenu>();
    QAction* quit = menu_->addAction(QStringLiteral("Quit"));
    connect(quit, &QAction::triggered, this, [this] {
        if (onQuit) onQuit();
    });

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

StatusItem::~StatusItem() {
    tray_.reset(); // before the menu it refers to
}

void StatusItem::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    if (tray_) tray_->setToolTip(title_);
}

bool StatusItem::isShown() const {
    return tray_ && tray_->isVisible();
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
