#include "ui/StatusLine.h"

#include "scene/ZibScene.h"

namespace StatusLine {

QString of(const ZibScene& scene, const VisitFacts& visits) {
    if (scene.mode == ZibScene::Mode::away)
        return QStringLiteral("OUT VISITING ") + visits.destinationPet.value_or(QStringLiteral("A FRIEND"));
    if (visits.guest) return QStringLiteral("HAS A VISITOR ROUND");
    if (scene.mode == ZibScene::Mode::sleep) return QStringLiteral("FAST ASLEEP");
    if (scene.now < scene.rageUntil) return QStringLiteral("ABSOLUTELY LIVID");
    if (scene.now < scene.drunkUntil) return QStringLiteral("A LITTLE TIPSY");
    const MemoryData& data = scene.memory->data;
    if (data.hunger > 85) return QStringLiteral("STARVING");
    if (data.boredom > 70) return QStringLiteral("BORED STIFF");
    if (data.mood > 25) return QStringLiteral("SUSPICIOUSLY CONTENT");
    return QStringLiteral("GRUMPY, AS USUAL");
}

} // namespace StatusLine
