#include "scene/Lines.h"

#include "services/Random.h"

#include <QHash>

namespace Lines {

const QStringList landed = {"Ow.", "Rude.", "My back.", "Was that necessary?"};
const QStringList grabbed = {"Put me down.", "HEY.", "Careful!", "I don't like this."};
const QStringList idle = {"You've gone quiet.", "Still there?", "No typing, no points.", "I'm bored."};
const QStringList fast = {"Go on.", "Look at you go.", "Points. Lovely.", "Keep that up."};
const QStringList woken = {"What. I'm up.", "I was asleep."};

QString pick(const QStringList& table, const QString& key) {
    static QHash<QString, int> lastPicked;
    const int count = int(table.size());
    if (count == 0) return QString();
    if (count == 1) return table.front();
    int index = Random::shared().integer(0, count - 1);
    const auto last = lastPicked.constFind(key);
    if (last != lastPicked.constEnd() && *last == index)
        index = (index + 1 + Random::shared().integer(0, count - 2)) % count;
    lastPicked.insert(key, index);
    return table.at(index);
}

} // namespace Lines
