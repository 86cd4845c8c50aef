#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace desk {

// The creature's item in the panel's system tray: an emoji icon, a tooltip with the title text, a
// left click for the menu and a context menu with Quit. Stays quiet where there is no tray.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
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
    QString title_ = emoji;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

} // namespace desk
