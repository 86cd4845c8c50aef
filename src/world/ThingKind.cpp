#include "world/ThingKind.h"

#include <QtGlobal>

const std::vector<ThingKind>& ThingKind::rows() {
    // key, name, mass, bounce, food, breakable, keeps, scale, round
    static const std::vector<ThingKind> table = {
        {"ball", "football", 0.4, 0.65, 0, false, true, 3, true},
        {"biscuit", "biscuit", 0.2, 0.25, 30, false, false, 3, false},
        {"dinner", "dinner", 0.4, 0.15, 80, false, false, 3, false},
        {"pint", "pint", 0.5, 0.1, 10, true, false, 3, false},
        {"fruit", "apple", 0.2, 0.3, 20, false, false, 3, false},
        {"poo", "poo", 0.3, 0.05, 0, false, false, 3, false},
        {"bomb", "bomb", 1.0, 0.3, 0, false, false, 3, false},
        {"piano", "piano", 100, 0, 0, false, false, 4, false},
        {"plant", "plant", 2.0, 0.1, 0, true, true, 3, false},
        {"bed", "bed", 15, 0, 0, false, true, 3, false},
        {"tv", "telly", 6.0, 0.05, 0, true, true, 3, false},
        {"trampoline", "trampoline", 8.0, 0, 0, false, true, 3, false},
        {"fan", "fan", 5.0, 0, 0, false, true, 3, false},
        {"cannon", "cannon", 12, 0, 0, false, true, 3, false},
        {"portal_a", "portal", 0, 0, 0, false, true, 3, false},
        {"portal_b", "portal", 0, 0, 0, false, true, 3, false},
        {"house", "house", 40, 0, 0, false, true, 6, false},
        {"coin", "coin", 0.1, 0.5, 0, false, false, 3, false},
        {"parcel", "parcel", 1.0, 0.2, 0, false, false, 3, false},
        {"duck", "rubber duck", 0.3, 0.8, 0, false, true, 3, false},
        {"goldbiscuit", "golden biscuit", 0.2, 0.25, 60, false, false, 3, false},
        {"tree", "Christmas tree", 8.0, 0, 0, false, true, 5, false},
        {"present", "present", 0.8, 0.2, 0, false, false, 3, false},
        {"snowball", "snowball", 0.36, 0, 0, false, false, 3, false},
        {"snowman", "snowman", 3.0, 0, 0, true, false, 5, false},
        {"puddle", "puddle", 5.0, 0, 0, false, false, 3, false},
    };
    return table;
}

const std::map<QString, ThingKind>& ThingKind::all() {
    static const std::map<QString, ThingKind> byKey = [] {
        std::map<QString, ThingKind> made;
        for (const ThingKind& kind : rows()) {
            const bool fresh = made.emplace(kind.key, kind).second;
            Q_ASSERT_X(fresh, "ThingKind::all", "duplicate key");
            (void)fresh;
        }
        return made;
    }();
    return byKey;
}

const ThingKind* ThingKind::find(const QString& key) {
    const auto& table = all();
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}
