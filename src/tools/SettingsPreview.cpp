#include "tools/SettingsPreview.h"

#include "scene/ZibScene.h"
#include "services/Defaults.h"
#include "services/Sound.h"
#include "tools/Lab.h"
#include "ui/SettingsPage.h"

namespace SettingsPreview {

bool render(const std::shared_ptr<ZibScene>& scene, const QString& version, const QString& path) {
    Sound sound(Defaults::shared()); // the page shows its switch and volume; nothing is played
    SettingsPage page;
    page.setScene(scene);
    page.version = version;
    page.sound = [&sound]() -> Sound& { return sound; };
    return page.savePng(path);
}

bool write(const QString& path, const QString& version) {
    Lab::begin(true);
    bool written = false;
    {
        auto scene = std::make_shared<ZibScene>(QSizeF(800, 600));
        written = render(scene, version, path);
    }
    Lab::end();
    return written;
}

} // namespace SettingsPreview
