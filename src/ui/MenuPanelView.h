#pragma once

#include "ui/PixelView.h"
#include "ui/VisitFacts.h"
#include "world/Wardrobe.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <functional>

class ZibScene;

// The drop-down panel under the tray icon: a header with his state, four tabs (him, shop, wear, visit)
// and a footer. Painted whole on each pass; targets rebuilt while painting.
class MenuPanelView : public ui::PixelView {
    Q_OBJECT
public:
    enum class Tab { him = 0, shop = 1, visit = 2, wear = 3 };

    static constexpr int width = 392;
    static constexpr int height = 600;

    explicit MenuPanelView(QWidget* parent = nullptr);

    // The stored tab, or him for anything else.
    static Tab storedTab();
    static Wardrobe::Slot storedSlot();
    // "LEVEL 2   450 PTS".
    static QString levelLine(qint64 earned, qint64 points);
    // "V0.1.0 B0" from "0.1.0 (0)".
    static QString versionLine(const QString& version);

    Tab tab = storedTab();
    Wardrobe::Slot slot = storedSlot();
    int wearPage = 0;

    // Set by the owner.
    std::function<bool()> isHiding = [] { return false; };
    std::function<void()> onHide = [] {};
    std::function<void()> dismiss;         // closes the panel; run before actions that leave it
    std::function<void()> quit;            // ends the program
    std::function<void()> checkForUpdates; // only with an updater; none here, so no UPDATE button
    std::function<void()> showStats;       // the statistics window
    std::function<void()> showSettings;    // the settings window
    QString version;                       // as "0.1.0 (0)"
    VisitActions visits;

    const QColor green{QColor::fromRgbF(0.36f, 0.77f, 0.42f)};
    const QColor dark{QColor::fromRgbF(0.2f, 0.17f, 0.24f)};
    const QColor danger{QColor::fromRgbF(0.42f, 0.2f, 0.26f)};

    // Wraps an action so that the panel closes first; the action runs even once the view is gone.
    std::function<void()> away(std::function<void()> action);

protected:
    void draw(QPainter& painter) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawHeader(QPainter& p, ZibScene& scene, double w);
    void drawTabs(QPainter& p, double w);
    void drawFooter(QPainter& p);
    void bar(QPainter& p, const QString& label, double value, double x, double y, const QColor& bad);
    // A button: block with a centred label, hover 0.14, its target added.
    void button(QPainter& p, const QRectF& r, const QString& label, const QColor& face, const QColor& ink,
                double labelY, double scale, std::function<void()> action);

    void drawHim(QPainter& p, ZibScene& scene, double x, double y, double w);
    void drawShop(QPainter& p, ZibScene& scene, double x, double y, double w);
    void drawWear(QPainter& p, ZibScene& scene, double x, double y, double w);
    void drawVisit(QPainter& p, ZibScene& scene, double x, double y, double w);
};
