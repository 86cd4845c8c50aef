#include "visits/TripStory.h"

#include "world/ThingKind.h"

#include <utility>

namespace TripStory {

namespace {

const QString youNicked = QStringLiteral("you nicked");
const QString gotAway = QStringLiteral(" from them and got away with it");

QString withArticle(const QString& name) {
    const bool vowel = !name.isEmpty() && QStringLiteral("aeiouAEIOU").contains(name.front());
    return (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + name;
}

bool has(const VisitMessage& reply, const char* event) {
    return reply.events && reply.events->contains(QLatin1String(event));
}

QString ownerPart(const std::optional<VisitNet::Peer>& destination) {
    if (!destination || destination->owner.isEmpty()) return QStringLiteral("someone else's");
    return destination->owner + QStringLiteral("'s");
}

} // namespace

QString label(const std::optional<VisitNet::Peer>& destination) {
    return destination ? destination->label() : QStringLiteral("a friend");
}

QString homeSituation(const std::optional<VisitNet::Peer>& destination) {
    const QString pet =
        destination && !destination->pet.isEmpty() ? destination->pet : QStringLiteral("a friend");
    return QStringLiteral("You have just come home through a door after visiting ") + pet +
           QStringLiteral(", the creature on ") + ownerPart(destination) + QStringLiteral(" computer.");
}

Told forReason(const QString& reason, const QString& label) {
    if (reason == QLatin1String("declined"))
        return {QStringLiteral("You went to visit ") + label +
                    QStringLiteral(" but they would not let you in, so you have come straight home."),
                QStringLiteral("They wouldn't let me in.")};
    if (reason == QLatin1String("nobody"))
        return {QStringLiteral("You went to visit ") + label +
                    QStringLiteral(" and knocked, but nobody answered the door. You have come home."),
                QStringLiteral("Nobody answered.")};
    if (reason == QLatin1String("closed-to-strangers"))
        return {QStringLiteral("You came home because ") + label +
                    QStringLiteral(" only allows visits from people they've added."),
                QStringLiteral("They need to add your friend code first.")};
    if (reason == QLatin1String("busy"))
        return {QStringLiteral("You came home because ") + label +
                    QStringLiteral(" is busy with another visit."),
                QStringLiteral("They're busy with another visit.")};
    if (reason == tooSoon)
        return {QStringLiteral("You tried to set out again too soon."),
                QStringLiteral("I'll try again in a moment.")};
    return {QStringLiteral("You were visiting ") + label +
                QStringLiteral(" when the way home vanished. You found your own way back, eventually."),
            QStringLiteral("Got a bit lost coming back.")};
}

FromReply linesOf(const VisitMessage& reply) {
    FromReply told;
    if (has(reply, "fed")) {
        told.lines << QStringLiteral("they fed you");
        told.effects.hunger -= 30;
        told.effects.mood += 12;
    }
    if (has(reply, "pint")) {
        told.lines << QStringLiteral("they gave you a pint and you are still drunk");
        told.effects.drunk = true;
        told.effects.mood += 10;
    }
    if (has(reply, "thrown")) {
        told.lines << QStringLiteral("they threw you about");
        told.effects.mood -= 6;
    }
    if (has(reply, "shot")) {
        told.lines << QStringLiteral("they shot you");
        told.effects.mood -= 20;
        told.effects.soot = true;
    }
    if (has(reply, "sentHome")) told.lines << QStringLiteral("they sent you home early");
    if (reply.took)
        if (const ThingKind* kind = ThingKind::find(*reply.took)) {
            told.took = kind->key;
            told.lines << youNicked + QStringLiteral(" ") + withArticle(kind->name) + gotAway;
        }
    if (reply.gift) {
        QString what;
        if (*reply.gift == QLatin1String("coins"))
            what = QStringLiteral("a pocketful of coins");
        else if (const ThingKind* kind = ThingKind::find(*reply.gift))
            what = QStringLiteral("a ") + kind->name;
        else
            what = QStringLiteral("a ") + *reply.gift;
        told.lines << QStringLiteral("they gave you ") + what + QStringLiteral(" to bring home");
    }
    if (reply.note)
        told.lines << QStringLiteral("they wrote a postcard for you to carry back");
    else if (told.lines.isEmpty())
        told.lines << QStringLiteral("nothing much happened");
    return told;
}

QString firstPerson(const QString& text) {
    static const std::pair<QString, QString> swaps[] = {
        {QStringLiteral("they gave you a pint and you are still drunk"),
         QStringLiteral("they gave me a pint")},
        {QStringLiteral("they fed you"), QStringLiteral("they fed me")},
        {QStringLiteral("they threw you about"), QStringLiteral("they threw me about")},
        {QStringLiteral("they shot you"), QStringLiteral("they shot me")},
        {QStringLiteral("they sent you home early"), QStringLiteral("they sent me home early")},
        {youNicked, QStringLiteral("I nicked")},
        {gotAway, QString()},
        {QStringLiteral("they gave you "), QStringLiteral("they gave me ")},
        {QStringLiteral(" to bring home"), QString()},
        {QStringLiteral("they wrote a postcard for you to carry back"),
         QStringLiteral("they sent a postcard")},
    };
    QString result = text;
    for (const auto& [from, to] : swaps)
        result.replace(from, to);
    return result;
}

Told forReply(const VisitMessage& reply, const std::optional<VisitNet::Peer>& destination) {
    const FromReply told = linesOf(reply);
    QString spoken = firstPerson(told.lines.mid(0, 2).join(QStringLiteral(", ")));
    if (!spoken.isEmpty()) spoken[0] = spoken[0].toUpper();
    return {homeSituation(destination) + QStringLiteral(" While you were there: ") +
                told.lines.join(QStringLiteral("; ")) + QStringLiteral("."),
            QStringLiteral("Home again. ") + spoken + QStringLiteral(".")};
}

} // namespace TripStory
