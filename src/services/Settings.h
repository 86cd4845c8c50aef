#pragma once

#include "services/Defaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// One user setting in the defaults file: its key, its type and the value it has while the key is unset
// or holds another type.
template <typename T> struct Setting {
    const char* key;
    T fallback{};
    // For counts that are never negative: a smaller stored value reads as this (hand edits, old files).
    std::optional<T> least{};

    QString name() const { return QString::fromLatin1(key); }

    // The stored value when the key holds one of this type.
    std::optional<T> stored(const Defaults& store = Defaults::shared()) const {
        if constexpr (std::is_same_v<T, bool>)
            return store.boolean(name());
        else if constexpr (std::is_same_v<T, qint64>)
            return atLeast(store.integer(name()));
        else if constexpr (std::is_same_v<T, double>)
            return store.number(name());
        else if constexpr (std::is_same_v<T, QString>)
            return store.string(name());
        else if constexpr (std::is_same_v<T, QJsonArray>)
            return store.array(name());
        else
            return store.object(name());
    }
    std::optional<T> atLeast(std::optional<T> v) const {
        if (v && least && *v < *least) return least;
        return v;
    }
    T value(const Defaults& store = Defaults::shared()) const { return stored(store).value_or(fallback); }

    void set(const T& v, Defaults& store = Defaults::shared()) const { store.set(name(), QJsonValue(v)); }
    // Calls `changed` with the new value after every change of the stored value (Defaults::listen), for as
    // long as the handle is kept.
    [[nodiscard]] Defaults::Subscription onChange(std::function<void(const T&)> changed,
                                                  Defaults& store = Defaults::shared()) const {
        return store.listen(name(), [setting = *this, changed = std::move(changed), &store] {
            changed(setting.value(store));
        });
    }
    // The pair for writing several settings at once with Defaults::set({...}).
    std::pair<QString, QJsonValue> operator()(const T& v) const { return {name(), QJsonValue(v)}; }
};

// A family of string settings, one per member, keyed "<prefix><member>" (e.g. one id per name).
struct StringSettings {
    const char* prefix;

    QString name(const QString& member) const { return QString::fromLatin1(prefix) + member; }
    std::optional<QString> stored(const QString& member, const Defaults& store = Defaults::shared()) const {
        return store.string(name(member));
    }
    void set(const QString& member, const QString& v, Defaults& store = Defaults::shared()) const {
        store.set(name(member), v);
    }
};

// Every setting the program keeps, by owner. Keys are the names in the defaults file and never change.
namespace Settings {

// Talking and the language model.
inline const Setting<bool> muted{"muted", false};
inline const Setting<bool> aloud{"aloud", false};
inline const Setting<double> chatGap{"chatGap", 0}; // seconds between chats; unset: the scene's own gap
inline const Setting<bool> brain{"brain", true};
inline const Setting<QString> model{"model"}; // unset: the brain's default model

// Sound.
inline const Setting<bool> sounds{"sounds", true};
inline const Setting<double> volume{"volume", 0.6}; // 0 .. 1

// Discord presence.
inline const Setting<bool> discord{"discord", false};
inline const Setting<QString> discordAppID{"discordAppID"}; // the Discord application's id; unset: none

// Identity.
inline const Setting<QString> userName{"userName"};
inline const Setting<QString> petName{"petName"};
inline const Setting<qint64> bodyColour{"bodyColour"}; // 0xRRGGBB; unset: the sprite sheet's own

// The welcome: seen (finished or closed), and a page to reopen it on after a restart.
inline const Setting<bool> welcomed{"welcomed", false};
inline const Setting<qint64> resumeWelcome{"resumeWelcome"};

// Scene state.
inline const Setting<qint64> points{"points", 0, 0};
inline const Setting<qint64> earned{"earned", 0, 0};
inline const Setting<bool> ownsHat{"ownsHat", false};
inline const Setting<bool> hatOn{"hatOn", false};
inline const Setting<bool> mischief{"mischief", true};
inline const Setting<bool> stayPut{"stayPut", false};
inline const Setting<double> stayX{"stayX"};              // global points
inline const Setting<double> stayY{"stayY"};              // global points
inline const Setting<bool> christmas{"christmas"};        // unset: festive in December only
inline const Setting<bool> snow{"snow", true};            // snowfall while festive
inline const Setting<QString> lastParcel{"lastParcel"};   // local "yyyy-MM-dd" of the pigeon's last parcel
inline const Setting<QString> lastPresent{"lastPresent"}; // local "yyyy-MM-dd" of the tree's last present

// Behaviours that are on until the user turns them off (read with SettingsView::allowed).
inline const Setting<bool> roam{"roam", true};
inline const Setting<bool> breaks{"breaks", true};
inline const Setting<bool> visitBaz{"visitBaz", true};
inline const Setting<bool> visitMagpie{"visitMagpie", true};
inline const Setting<bool> visitCat{"visitCat", true};
inline const Setting<bool> visitPigeon{"visitPigeon", true};

// Things.
inline const Setting<QJsonArray> things{"things"};
inline const Setting<QJsonObject> furniture{"furniture"}; // older versions: kind key to global x
inline const Setting<qint64> waterings{"waterings", 0, 0};

// Visits.
inline const Setting<QJsonArray> postcards{"postcards"}; // kept visit notes, oldest first
inline const Setting<QJsonArray> postcardsUnread{
    "postcardsUnread"}; // albums that could not be read, set aside
// This install's visit id; made when missing.
inline const Setting<QString> visitID{"visitID"};
// Local-network visits, read with SettingsView::allowed.
inline const Setting<bool> visits{"visits", true};
// Visits through the relay.
inline const Setting<bool> onlineVisits{"onlineVisits", false};
// Strangers may knock through the relay.
inline const Setting<bool> openDoor{"openDoor", false};

// The menu panel.
inline const Setting<qint64> menuTab{"menuTab", 0}; // the tab shown: him 0, shop 1, visit 2, wear 3
inline const Setting<QString> menuSlot{"menuSlot"}; // the wardrobe slot shown, by name

// Online visits through the relay.
inline const Setting<QString> visitKey{"visitKey"}; // the install's secret; only in this private file
inline const Setting<QString> relayHost{
    "relayHost"}; // host[:port], or a wss:// (ws:// to loopback) address; unset: none
inline const Setting<QJsonArray> friendCodes{"friendCodes"};         // in the order added, at most 60
inline const Setting<QJsonArray> friendsToAdd{"friendsToAdd"};       // added here, not yet shared
inline const Setting<QJsonArray> friendsToRemove{"friendsToRemove"}; // removed here, not yet shared
inline const Setting<QJsonArray> blockedCodes{"blockedCodes"};
inline const Setting<QJsonObject> syncPending{"syncPending"};       // {"id", "changes"} until acknowledged
inline const Setting<qint64> syncPointsCarry{"syncPointsCarry", 0}; // a shared deficit not yet taken
inline const Setting<qint64> syncEarned{"syncEarned", 0};           // shared earned total last merged
inline const Setting<qint64> syncPoints{"syncPoints", 0};           // shared points total last merged
inline const Setting<QJsonObject> syncCounts{"syncCounts"};         // shared counters last merged
inline const Setting<QJsonArray> syncStickers{"syncStickers"};      // shared sticker ids last merged
inline const Setting<bool> syncHat{"syncHat", false};
inline const Setting<bool> syncSeeded{"syncSeeded", false}; // the relay has taken a change set
inline const StringSettings practiceID{"practiceID-"};      // the practice friend's install id per name

// Clothes.
inline const Setting<QJsonArray> wardrobeOwned{"wardrobeOwned"}; // item ids, sorted
inline const Setting<QJsonObject> wardrobeWorn{"wardrobeWorn"};  // slot name to item id
inline const Setting<bool> wearCrown{"wearCrown", false};
inline const Setting<bool> wearShades{"wearShades", false};
inline const Setting<bool> wearShoes{"wearShoes", false};

// Baz.
inline const Setting<qint64> lastBazChat{"lastBazChat"}; // the canned chat he had last

// Statistics: the user's consent to counting presses per key (totals are counted either way); off until
// given.
inline const Setting<bool> keyCounting{"keyCounting", false};

// Stickers.
inline const Setting<QJsonArray> stickers{"stickers"};
inline const Setting<QJsonObject> counts{"counts"};
inline const Setting<QJsonArray> stickerRewards{"stickerRewards"}; // ids whose reward has been paid

} // namespace Settings
