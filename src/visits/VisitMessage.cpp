#include "visits/VisitMessage.h"

#include "kit/JsonNumber.h"
#include "visits/VisitText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

const QString knockKind = QStringLiteral("knock");

std::optional<QString> stringField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<bool> boolField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}

// A JSON number with a whole value that fits in 64 bits; 3.5 and 1e300 are not integers.
std::optional<qint64> integerField(const QJsonObject& o, const char* key) {
    return kit::wholeNumber(o.value(QLatin1String(key)));
}

// A list of text; a list holding anything else is of the wrong type as a whole.
std::optional<QStringList> stringsField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray()) return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString()) return std::nullopt;
        out << item.toString();
    }
    return out;
}

std::optional<QString> keptIf(const std::optional<QString>& value, const QStringList& allowed) {
    if (value && allowed.contains(*value)) return value;
    return std::nullopt;
}

bool hasKey(const std::vector<VisitMessage::Priced>& table, const QString& key) {
    for (const auto& row : table)
        if (row.key == key) return true;
    return false;
}

bool isNoteBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isNoteBlank(char32_t c) {
    return c == 0x09 || QChar::category(c) == QChar::Separator_Space;
}

// What a character adds to the compact JSON form: its UTF-8 bytes plus escapes.
int encodedCost(const QString& character) {
    int cost = int(character.toUtf8().size());
    for (QChar c : character) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            cost += 1;
        else if (c.unicode() < 0x20)
            cost += 5;
    }
    return cost;
}

// Drops characters from the end of `text` until about `excess` encoded bytes are gone, keeping at least
// `keep` characters.
QString shortened(const QString& text, int excess, int keep) {
    QStringList chars = VisitText::characters(text);
    int removed = 0;
    while (chars.size() > keep && removed < excess)
        removed += encodedCost(chars.takeLast());
    return chars.join(QString());
}

} // namespace

const std::vector<VisitMessage::Priced>& VisitMessage::gifts() {
    static const std::vector<Priced> table = {
        {QStringLiteral("biscuit"), QStringLiteral("BISCUIT"), 50},
        {QStringLiteral("pint"), QStringLiteral("PINT"), 120},
        {QStringLiteral("dinner"), QStringLiteral("DINNER"), 200},
        {QStringLiteral("coins"), QStringLiteral("COINS"), 100},
    };
    return table;
}

const std::vector<VisitMessage::Priced>& VisitMessage::pranks() {
    static const std::vector<Priced> table = {
        {QStringLiteral("none"), QStringLiteral("BE NICE"), 0},
        {QStringLiteral("snowball"), QStringLiteral("SNOWBALL"), 0},
        {QStringLiteral("nick"), QStringLiteral("NICK SOMETHING"), 0},
        {QStringLiteral("shoot"), QStringLiteral("SHOOT THEIR ZIB"), 100},
    };
    return table;
}

const QStringList& VisitMessage::presets() {
    static const QStringList table = {
        QStringLiteral("Hello from next door."),        QStringLiteral("Nice screen you've got."),
        QStringLiteral("He ate everything. Sorry."),    QStringLiteral("Lovely to meet you."),
        QStringLiteral("Thanks for having him."),       QStringLiteral("Sorry about the mess."),
        QStringLiteral("Come and visit us some time."), QStringLiteral("He was no trouble at all."),
    };
    return table;
}

const QStringList& VisitMessage::hats() {
    static const QStringList table = {QStringLiteral("party"), QStringLiteral("crown"),
                                      QStringLiteral("santa")};
    return table;
}

const QStringList& VisitMessage::nickable() {
    static const QStringList table = {QStringLiteral("biscuit"), QStringLiteral("pint"),
                                      QStringLiteral("dinner"), QStringLiteral("fruit"),
                                      QStringLiteral("goldbiscuit")};
    return table;
}

const QStringList& VisitMessage::knownEvents() {
    static const QStringList table = {QStringLiteral("fed"), QStringLiteral("pint"), QStringLiteral("shot"),
                                      QStringLiteral("thrown"), QStringLiteral("sentHome")};
    return table;
}

const QStringList& VisitMessage::entrances() {
    static const QStringList table = {QStringLiteral("blackhole")};
    return table;
}

const QStringList& VisitMessage::kinds() {
    static const QStringList table = {knockKind, QStringLiteral("answer"), QStringLiteral("home")};
    return table;
}

std::optional<VisitMessage> VisitMessage::decode(const QByteArray& bytes) {
    if (bytes.size() > maxBytes) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();

    VisitMessage m;
    const auto kind = stringField(o, "kind");
    if (!kind || !kinds().contains(*kind)) return std::nullopt;
    m.kind = *kind;
    m.id = stringField(o, "id").value_or(QString());
    m.owner = stringField(o, "owner").value_or(QString());
    m.pet = stringField(o, "pet").value_or(QString());
    m.colour = integerField(o, "colour");
    m.hat = stringField(o, "hat");
    m.note = stringField(o, "note");
    m.gift = stringField(o, "gift");
    m.mischief = stringField(o, "mischief");
    m.accepted = boolField(o, "accepted");
    m.events = stringsField(o, "events");
    m.took = stringField(o, "took");
    m.shades = boolField(o, "shades");
    m.shoes = boolField(o, "shoes");
    m.preset = integerField(o, "preset");
    m.entrance = stringField(o, "entrance");
    m.dev = boolField(o, "dev");
    m.shower = boolField(o, "shower");
    return m.cleaned();
}

VisitMessage VisitMessage::cleaned() const {
    VisitMessage m = *this;

    QString id;
    for (const QString& c : VisitText::characters(this->id))
        if (c == QLatin1String("-") || VisitText::isLetterOrNumber(c)) id += c;
    m.id = VisitText::leftCharacters(id, idCharacters);

    m.owner = tidyName(owner);
    m.pet = tidyName(pet);
    if (m.pet.isEmpty()) m.pet = QStringLiteral("Pemmet");
    if (colour) m.colour = *colour & 0xFFFFFF;
    m.hat = keptIf(hat, hats());
    m.note = tidyNote(note);
    if (gift && !hasKey(gifts(), *gift)) m.gift.reset();
    if (mischief && !hasKey(pranks(), *mischief)) m.mischief.reset();
    if (events) {
        QStringList kept;
        for (const QString& e : *events)
            if (knownEvents().contains(e) && kept.size() < maxEvents) kept << e;
        m.events = kept;
    }
    m.took = keptIf(took, nickable());
    if (preset && (*preset < 0 || *preset >= presets().size())) m.preset.reset();
    m.entrance = keptIf(entrance, entrances());
    return m;
}

QJsonObject VisitMessage::toJson() const {
    QJsonObject o{{QStringLiteral("kind"), kind},
                  {QStringLiteral("id"), id},
                  {QStringLiteral("owner"), owner},
                  {QStringLiteral("pet"), pet}};
    auto put = [&o](const char* key, const auto& value) {
        if (value) o.insert(QLatin1String(key), QJsonValue(*value));
    };
    put("colour", colour);
    put("hat", hat);
    put("note", note);
    put("gift", gift);
    put("mischief", mischief);
    put("accepted", accepted);
    if (events) o.insert(QStringLiteral("events"), QJsonArray::fromStringList(*events));
    put("took", took);
    put("shades", shades);
    put("shoes", shoes);
    put("preset", preset);
    put("entrance", entrance);
    put("dev", dev);
    put("shower", shower);
    return o;
}

QByteArray VisitMessage::encode() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

VisitMessage VisitMessage::fitted(int bytes) const {
    VisitMessage m = *this;
    auto excess = [&] { return int(m.encode().size()) - bytes; };
    if (excess() <= 0) return m;
    if (m.note) {
        m.note = shortened(*m.note, excess(), 0);
        if (m.note->isEmpty()) m.note.reset();
    }
    if (excess() > 0) m.owner = shortened(m.owner, excess(), 0);
    if (excess() > 0) m.pet = shortened(m.pet, excess(), 1);
    if (excess() > 0) m.id = shortened(m.id, excess(), 0);
    // A cut may leave a blank at an end; clean again so the far side reads exactly this record.
    return m.cleaned();
}

QString VisitMessage::tidyName(const QString& name) {
    QStringList kept;
    for (const QString& c : VisitText::characters(name)) {
        if (c == QLatin1String(" ") || c == QLatin1String("'") || c == QLatin1String("-") ||
            VisitText::isLetterOrNumber(c))
            kept << c;
    }
    while (!kept.isEmpty() && kept.first() == QLatin1String(" "))
        kept.removeFirst();
    while (!kept.isEmpty() && kept.last() == QLatin1String(" "))
        kept.removeLast();
    return kept.mid(0, nameCharacters).join(QString());
}

std::optional<QString> VisitMessage::tidyNote(const std::optional<QString>& note) {
    if (!note) return std::nullopt;
    QStringList kept;
    for (const QString& c : VisitText::characters(*note)) {
        const char32_t first = VisitText::firstCodePoint(c);
        if (isNoteBreak(first))
            kept << QStringLiteral(" ");
        else if (QChar::category(first) != QChar::Other_Control)
            kept << c;
    }
    auto blank = [](const QString& c) { return isNoteBlank(VisitText::firstCodePoint(c)); };
    while (!kept.isEmpty() && blank(kept.first()))
        kept.removeFirst();
    while (!kept.isEmpty() && blank(kept.last()))
        kept.removeLast();
    const QString out = kept.mid(0, noteCharacters).join(QString());
    if (out.isEmpty()) return std::nullopt;
    return out;
}

std::optional<QString> VisitMessage::presetText(std::optional<qint64> index) {
    if (!index || *index < 0 || *index >= presets().size()) return std::nullopt;
    return presets()[qsizetype(*index)];
}

QString VisitMessage::label() const {
    if (owner.isEmpty()) return pet;
    return owner + QStringLiteral("'s ") + pet;
}
