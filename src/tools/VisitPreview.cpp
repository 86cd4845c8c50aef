#include "tools/VisitPreview.h"

#include "scene/ZibScene.h"
#include "tools/Lab.h"
#include "ui/VisitView.h"
#include "visits/Postcard.h"

#include <QDir>

namespace VisitPreview {

QStringList write(const QString& folder) {
    Lab::begin(true);
    QStringList written;
    {
        auto scene = std::make_shared<ZibScene>(QSizeF(800, 600));
        scene->brain->enabled = false;
        QDir().mkpath(folder);
        auto render = [&](const VisitView::Mode& mode, const QString& name) {
            VisitView view(scene, mode);
            const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
            if (view.savePng(path)) written << path;
        };
        VisitNet::Peer gerald;
        gerald.id = QStringLiteral("x");
        gerald.owner = QStringLiteral("Sam");
        gerald.pet = QStringLiteral("Gerald");
        gerald.endpoint =
            VisitNet::Endpoint{QStringLiteral("x"), VisitNet::defaultServiceType, QStringLiteral("local")};
        render(VisitView::Mode::pack(gerald), QStringLiteral("pack"));
        render(VisitView::Mode::reply(QStringLiteral("a stranger"), true), QStringLiteral("reply"));
        render(VisitView::Mode::friends(), QStringLiteral("friends"));
        render(VisitView::Mode::link(), QStringLiteral("link"));
        Postcard::keep(
            {QStringLiteral("Sam"), QStringLiteral("Gerald"),
             QStringLiteral("Gerald wanted to see your screen. Feed him if he asks, and don't let him "
                            "near the cannon."),
             QDateTime::currentDateTime(), 0x6FD08A});
        render(VisitView::Mode::cards(int(Postcard::all().size()) - 1), QStringLiteral("card"));
    }
    Lab::end();
    return written;
}

} // namespace VisitPreview
