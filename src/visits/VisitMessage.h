#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The one record two installs exchange about a visit, whatever carries it: "knock" (the traveller asks
// to come in and describes himself), "answer" (the host lets him in or not) and "home" (the host's
// farewell). It never trusts its sender: it is cleaned before it is sent and again when it arrives, and
// a received record that is too long, malformed or of another kind is dropped without a word.
//
// Also the fixed tables both ends must agree on. QtCore only: the relay server shares this file.
struct VisitMessage {
    QString kind;
    // The sender's visit id on a knock over the local network; empty otherwise.
    QString id;
    QString owner;
    QString pet;
    // Body colour 0xRRGGBB.
    std::optional<qint64> colour;
    std::optional<QString> hat;
    std::optional<QString> note;
    std::optional<QString> gift;
    std::optional<QString> mischief;
    std::optional<bool> accepted;
    std::optional<QStringList> events;
    std::optional<QString> took;
    std::optional<bool> shades;
    std::optional<bool> shoes;
    // Index of the canned card sent instead of a note between strangers.
    std::optional<qint64> preset;
    std::optional<QString> entrance;
    std::optional<bool> dev;
    std::optional<bool> shower;

    bool operator==(const VisitMessage&) const = default;

    struct Priced {
        QString key;
        QString label;
        int cost; // points
    };

    // A received record longer than this is dropped; the link keeps what it sends within it too.
    static constexpr int maxBytes = 4096;
    static constexpr int nameCharacters = 20;
    static constexpr int noteCharacters = 140;
    static constexpr int idCharacters = 40;
    static constexpr int maxEvents = 12;

    static const std::vector<Priced>& gifts();
    static const std::vector<Priced>& pranks();
    // The eight canned cards, index 0 to 7.
    static const QStringList& presets();
    static const QStringList& hats();
    static const QStringList& nickable();
    static const QStringList& knownEvents();
    static const QStringList& entrances();
    static const QStringList& kinds();

    // Bytes in, the cleaned record out; nothing for anything but a JSON object of a known kind within
    // maxBytes. Fields of the wrong JSON type are absent; unknown keys are ignored.
    static std::optional<VisitMessage> decode(const QByteArray& bytes);
    // A copy with every field cleaned.
    VisitMessage cleaned() const;
    // The wire form: kind, id, owner and pet always; the optional fields only when present.
    QJsonObject toJson() const;
    // Compact JSON, no line break.
    QByteArray encode() const;
    // A copy whose encoding fits in `bytes`: the note, then the names, then the id lose characters from
    // their ends until it does. Only text built of very long characters (a letter under hundreds of
    // combining marks) can need it.
    VisitMessage fitted(int bytes = maxBytes) const;

    // Letters, numbers, blanks, apostrophes and hyphens, trimmed, at most 20 characters.
    static QString tidyName(const QString& name);
    // One line of at most 140 characters without control characters; nothing when empty.
    static std::optional<QString> tidyNote(const std::optional<QString>& note);
    // The canned card's text for 0 to 7, nothing otherwise.
    static std::optional<QString> presetText(std::optional<qint64> index);

    // "Sam's Gerald", or the pet alone without an owner.
    QString label() const;
};
