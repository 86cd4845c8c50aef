#include "tools/WelcomePreview.h"

#include "scene/ZibScene.h"
#include "tools/Lab.h"
#include "ui/WelcomeView.h"

#include <QDir>

namespace WelcomePreview {

QStringList write(const QString& folder) {
    Lab::begin(true);
    QStringList written;
    {
        auto scene = std::make_shared<ZibScene>(Lab::size);
        scene->brain->enabled = false;
        scene->start();
        QDir().mkpath(folder);
        for (int page = 0; page <= WelcomeView::lastStep; ++page) {
            const QString path =
                folder + QStringLiteral("/welcome") + QString::number(page) + QStringLiteral(".png");
            if (WelcomeView::writePreview(scene, page, path)) written << path;
        }
    }
    Lab::end();
    return written;
}

} // namespace WelcomePreview
