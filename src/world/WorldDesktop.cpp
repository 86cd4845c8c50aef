#include "world/WorldDesktop.h"

#include "desk/Coordinates.h"
#include "desk/Desktop.h"
#include "world/World.h"

void connectWorld(World& world, desk::Desktop& desktop) {
    world.ownPid = desktop.ownPid();
    world.displays = [&desktop] {
        const auto screens = desktop.screens();
        const double top = desk::primaryHeight(screens);
        std::vector<World::Display> list;
        for (const auto& s : screens) {
            const QRectF frame = desk::flipRect(s.frame, top);
            // Panels at the bottom raise the floor; the visible frame runs from there to the top.
            const double floor = desk::flipY(s.floorY, top);
            list.push_back({frame, QRectF(frame.left(), floor, frame.width(), frame.bottom() - floor)});
        }
        return list;
    };
    world.windowList = [&desktop]() -> std::optional<std::vector<World::WindowEntry>> {
        const auto windows = desktop.windows();
        if (!windows) return std::nullopt;
        std::vector<World::WindowEntry> entries;
        entries.reserve(windows->size());
        for (const auto& w : *windows) {
            World::WindowEntry e;
            e.layer = w.layer;
            e.pid = w.pid;
            e.alpha = w.alpha;
            e.bounds = w.frame;
            e.number = static_cast<int>(w.number);
            if (!w.owner.isEmpty()) e.owner = w.owner;
            entries.push_back(e);
        }
        return entries;
    };
    world.windowListVersion = [&desktop] { return desktop.windowsVersion(); };
}
