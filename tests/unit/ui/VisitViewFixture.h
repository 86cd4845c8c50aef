#pragma once

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "services/Settings.h"
#include "support/Gerald.h"
#include "ui/VisitView.h"
#include "unit/scene/SceneFixture.h"
#include "unit/ui/ShowsText.h"
#include "visits/PretendRelayClock.h"
#include "visits/Relay.h"

#include <QLineEdit>
#include <QPainter>

// A scene with 200 points (never started: the dialog reads only its points), an idle relay client on
// the test's settings, and dialogs whose actions are recorded. Each render is an offscreen paint pass.
class VisitViewFixture : public SceneFixture {
protected:
    struct Trip {
        VisitNet::Peer to;
        std::optional<QString> note, gift, prank;
        std::optional<qint64> preset;
    };
    struct Reply {
        std::optional<QString> note, gift;
        std::optional<qint64> preset;
        bool operator==(const Reply&) const = default;
    };

    void SetUp() override {
        SceneFixture::SetUp();
        make();
        scene->typing.points = 200;
        Settings::relayHost.set(QStringLiteral("relay.example.org")); // a server, not reached
        relay = std::make_unique<Relay>("id", Defaults::shared(), clock);
    }
    void TearDown() override {
        relay.reset();
        SceneFixture::TearDown();
    }
    VisitDialogActions actions() {
        VisitDialogActions a;
        a.sendVisiting = [this](const VisitNet::Peer& to, const std::optional<QString>& note,
                                const std::optional<QString>& gift, const std::optional<QString>& prank,
                                std::optional<qint64> preset) {
            trips.push_back({to, note, gift, prank, preset});
            return tripAccepted;
        };
        a.sendReply = [this](std::optional<QString> note, std::optional<QString> gift,
                             std::optional<qint64> preset) {
            replies.push_back({note, gift, preset});
        };
        a.setOnlineVisits = [this](bool on) {
            switched.push_back(on);
            Settings::onlineVisits.set(on);
        };
        a.relay = [this] { return relay.get(); };
        a.postcards = [this] { return cards; };
        return a;
    }
    std::unique_ptr<VisitView> open(const VisitView::Mode& mode) {
        auto view = std::make_unique<VisitView>(scene, mode, actions());
        view->onClose = [this] { ++closes; };
        render(*view);
        return view;
    }
    void render(VisitView& view) { image = view.renderImage(); }
    void click(VisitView& view, QPointF p) {
        view.click(p);
        render(view);
    }
    // Clicks the middle of the target whose rectangle is exactly `r`; fails when there is none.
    void press(VisitView& view, const QRectF& r) {
        ASSERT_TRUE(hasHit(view, r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        click(view, r.center());
    }
    static bool hasHit(const VisitView& view, const QRectF& r) {
        for (const auto& hit : view.hits())
            if (hit.rect == r) return true;
        return false;
    }
    // Whether `text` is drawn at (x, y): every pixel the font lights there has `colour` in the image.
    bool shows(const QString& text, double x, double y, double scale, const QColor& colour) const {
        return showsText(image, text, x, y, scale, colour);
    }
    // The face of a block (below its top highlight, clear of a centred label).
    QRgb face(const QRectF& r) const { return image.pixel(int(r.left()) + 4, int(r.top()) + 7); }
    static QRectF pill(const QString& label, double x, double y) {
        return QRectF(x, y, PixelFont::width(label, 2) + 24, 30);
    }

    const QColor green = QColor::fromRgbF(0.36f, 0.77f, 0.42f);
    const QColor dark = QColor::fromRgbF(0.2f, 0.17f, 0.24f);
    const QColor pink = QColor::fromRgbF(1, 0.5f, 0.5f);

    PretendRelayClock clock;
    std::unique_ptr<Relay> relay;
    std::vector<Trip> trips;
    bool tripAccepted = true;
    std::vector<Reply> replies;
    std::vector<bool> switched;
    std::vector<Postcard> cards;
    int closes = 0;
    QImage image;
};
