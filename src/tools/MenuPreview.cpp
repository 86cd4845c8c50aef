#include "tools/MenuPreview.h"

#include "scene/ZibScene.h"
#include "services/Settings.h"
#include "tools/Lab.h"
#include "tools/SettingsPreview.h"
#include "ui/MenuPanelView.h"

#include <QDir>

namespace MenuPreview {

QStringList write(const QString& folder, const QString& version) {
    Lab::begin(true);
    QStringList written;
    {
        auto scene = std::make_shared<ZibScene>(Lab::size);
        scene->brain->enabled = false;
        scene->start();
        scene->things->spawn(QStringLiteral("bed"), QPointF(300, 100));
        QDir().mkpath(folder);
        auto render = [&](MenuPanelView::Tab tab, const QString& name) {
            MenuPanelView view;
            view.setScene(scene);
            view.tab = tab;
            view.version = version;
            const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
            if (view.savePng(path)) written << path;
        };
        render(MenuPanelView::Tab::him, QStringLiteral("menu-him"));
        render(MenuPanelView::Tab::shop, QStringLiteral("menu-shop"));
        render(MenuPanelView::Tab::visit, QStringLiteral("menu-visit"));
        for (auto slot : {Wardrobe::Slot::hat, Wardrobe::Slot::eyes, Wardrobe::Slot::neck,
                          Wardrobe::Slot::back, Wardrobe::Slot::outfit, Wardrobe::Slot::shoes}) {
            Settings::menuSlot.set(Wardrobe::slotName(slot));
            render(MenuPanelView::Tab::wear, QStringLiteral("wear-") + Wardrobe::slotName(slot));
        }
        const QString settings = folder + QStringLiteral("/settings.png");
        if (SettingsPreview::render(scene, version, settings)) written << settings;
    }
    Lab::end();
    return written;
}

} // namespace MenuPreview
