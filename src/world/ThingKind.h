#pragma once

#include <QString>
#include <map>
#include <vector>

// One kind of toy, food or furniture: a fixed row of the things table. A copy travels with every thing.
struct ThingKind {
    QString key;       // identifier, sprite name (plant and tree excepted) and saved key
    QString name;      // display name
    double mass = 0;   // 0: fixed in place (no gravity, motion or wind)
    double bounce = 0; // share of the vertical speed kept on a hard landing
    double food = 0;   // above 0: edible
    bool breakable = false;
    bool keeps = false; // saved across launches
    double scale = 3;   // points per sprite pixel
    bool round = false; // anchored at its centre and rolls; others sit on their bottom centre

    // Every kind by key, built once on first use.
    static const std::map<QString, ThingKind>& all();
    // The rows in table order (the order the shop and sheets list them).
    static const std::vector<ThingKind>& rows();
    // The kind of `key`, or null when the table has none.
    static const ThingKind* find(const QString& key);
};
