#pragma once

#include <QPointF>
#include <memory>

class Thing;

// What the thing physics reports to the scene.
struct ThingEvent {
    enum class Kind { broke, exploded, fired, landedHard };

    Kind kind = Kind::broke;
    std::shared_ptr<Thing> thing; // the thing that broke or landed hard, or the cannon that fired
    QPointF at;                   // where an explosion went off

    static ThingEvent broke(std::shared_ptr<Thing> t) { return {Kind::broke, std::move(t), {}}; }
    static ThingEvent exploded(QPointF p) { return {Kind::exploded, nullptr, p}; }
    static ThingEvent fired(std::shared_ptr<Thing> cannon) { return {Kind::fired, std::move(cannon), {}}; }
    static ThingEvent landedHard(std::shared_ptr<Thing> t) { return {Kind::landedHard, std::move(t), {}}; }
};
