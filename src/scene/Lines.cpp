#include "scene/Lines.h"

#include "services/Random.h"

#include <QHash>

namespace Lines {

const QStringList landed = {"Ow.", "Rude.", "My back.", "Was that necessary?"};
const QStringList grabbed = {"Put me down.", "HEY.", "Careful!", "I don't like this."};

QString pick(const QString& key, const QStringList& table) {
    static QHash<QString, QString> last;
    if (table.isEmpty()) return QString();
    QStringList choices = table;
    if (choices.size() > 1) choices.removeAll(last.value(key));
    if (choices.isEmpty()) choices = table;
    const QString line = choices.at(Random::shared().index(int(choices.size())));
    last.insert(key, line);
    return line;
}

} // namespace Lines
