#include "visits/Visits.h"

#include "desk/Desktop.h"
#include "kit/Action.h"
#include "kit/Logging.h"
#include "scene/ZibScene.h"
#include "services/Discord.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "visits/SharedProgress.h"

#include <QJsonArray>
#include <cmath>

Visits::Visits(ZibScene& scene_, std::unique_ptr<VisitState> state_, std::unique_ptr<VisitWindow> window_)
    : scene(scene_)
    , state(state_ ? std::move(state_) : std::make_unique<VisitState>())
    , window(std::move(window_)) {
    if (!window) {
        auto plain = std::make_unique<PlainVisitWindow>();
        plain->sendPlainReply = [this] { sendReply(std::nullopt, std::nullopt, std::nullopt); };
        window = std::move(plain);
    }
}

Visits::~Visits() {
    scene.visitHooks = VisitHooks();
    // The transports outlive nothing of ours: their callbacks are cleared with them.
}

void Visits::install() {
    auto& hooks = scene.visitHooks;
    hooks.setUp = [this] { setUpVisits(); };
    hooks.tick = [this](double dt) { tickVisits(dt); };
    hooks.hover = [this](QPointF p) { return visitHover(p); };
    hooks.click = [this](QPointF p) { return visitClick(p); };
    hooks.guestMenu = [this] { return guestMenu(); };
    hooks.welcomed = [this] { welcomed(); };
    hooks.guestEvent = [this](const QString& word) {
        if (state->guest) state->events.append(word);
    };
}

void Visits::later(double seconds, std::function<void()> step) {
    std::weak_ptr<int> alive = alive_;
    scene.run(kit::Action::sequence({kit::Action::wait(seconds), kit::Action::run([alive, step] {
                                         if (alive.lock()) step();
                                     })}));
}

std::pair<QString, QString> Visits::identity() {
    QString pet = Settings::petName.value();
    if (pet.isEmpty()) pet = QStringLiteral("Pemmet");
    return {Settings::userName.value(), pet};
}

void Visits::sendLast(const VisitLink::Ptr& link, const VisitMessage& record) {
    if (!link) return;
    link->onClosed = [link] {};
    link->send(record, true);
}

void Visits::setUpVisits() {
    auto& net = *state->net;
    auto& relay = *state->relay;
    net.identity = [] { return identity(); };
    net.onKnock = [this](VisitLink::Ptr link, const VisitMessage& record) {
        knocked(std::move(link), record, std::nullopt, false, false);
    };
    if (desk::Desktop::shared().isLab()) {
        setUpSync();
        return;
    }
    if (SettingsView::allowed(Settings::visits.name())) net.start();
    relay.identity = [] { return identity(); };
    relay.openDoor = [] { return Settings::openDoor.value(); };
    relay.onKnock = [this](VisitLink::Ptr link, const VisitMessage& record, const QString& code,
                           bool stranger) { knocked(std::move(link), record, code, stranger, false); };
    relay.look = [this] { return look(); };
    relay.onDrop = [this](VisitLink::Ptr link, const VisitMessage& record, bool first) {
        later(dropWait(first), [this, link, record] { knocked(link, record, std::nullopt, false, true); });
    };
    relay.onGo = [this](const VisitNet::Peer& peer) {
        window->pack(peer, QStringLiteral("Send him visiting"));
    };
    relay.onRinging = [this](const QString& name) {
        auto& destination = state->destination;
        if (destination && destination->stranger && !name.isEmpty()) destination->pet = name;
    };
    setUpSync();
    if (Settings::onlineVisits.value() && !relay.running()) relay.start();
}

void Visits::setVisitsAllowed(bool on) {
    Settings::visits.set(on);
    if (on)
        state->net->start();
    else
        state->net->stop();
}

void Visits::setOnlineVisits(bool on) {
    Settings::onlineVisits.set(on);
    if (on && !state->relay->running())
        state->relay->start();
    else if (!on)
        state->relay->stop();
}

void Visits::relayAddressChanged() {
    if (!Settings::onlineVisits.value()) return;
    state->relay->stop();
    state->relay->start();
}

void Visits::useRelayHere() {
    if (Settings::onlineVisits.value()) state->relay->start();
}

QJsonObject Visits::look() const {
    QJsonObject record;
    if (!scene.me) return record;
    const auto& rig = *scene.me->rig;
    record.insert(QStringLiteral("shades"), rig.shades);
    record.insert(QStringLiteral("shoes"), rig.shoes);
    if (const auto colour = Settings::bodyColour.stored()) record.insert(QStringLiteral("colour"), *colour);
    if (scene.festive())
        record.insert(QStringLiteral("hat"), QStringLiteral("santa"));
    else if (rig.crown)
        record.insert(QStringLiteral("hat"), QStringLiteral("crown"));
    else if (scene.ownsHat && scene.hatOn)
        record.insert(QStringLiteral("hat"), QStringLiteral("party"));
    return record;
}

void Visits::welcomed() {
    if (state->net->running()) {
        state->net->stop();
        state->net->start();
    }
    state->relay->hello();
}

// ---- shared progress ----

namespace {
SharedProgress::Local localProgress(ZibScene& scene, Relay& relay) {
    SharedProgress::Local local;
    local.points = [&scene] { return scene.typing.points; };
    local.setPoints = [&scene](qint64 v) { scene.typing.points = v; };
    local.earned = [&scene] { return scene.typing.earned; };
    local.setEarned = [&scene](qint64 v) { scene.typing.earned = v; };
    local.counts = [] { return Achievements::shared().counts(); };
    local.setCounts = [](const QMap<QString, qint64>& counts) { Achievements::shared().setCounts(counts); };
    local.stickers = [] { return Achievements::shared().earned().keys(); };
    local.adoptStickers = [&scene](const QStringList& ids) {
        const bool changed = Achievements::shared().adopt(ids);
        if (changed) scene.applyWardrobe();
        return changed;
    };
    local.ownsHat = [&scene] { return scene.ownsHat; };
    local.giveHat = [&scene] {
        scene.ownsHat = true;
        scene.hatOn = true;
        Defaults::shared().set({Settings::ownsHat(true), Settings::hatOn(true)});
        scene.updateHat();
    };
    local.friendCodes = [&relay] { return relay.friendList().codes(); };
    local.friendsToAdd = [&relay] { return relay.friendList().toAdd(); };
    local.friendsToRemove = [&relay] { return relay.friendList().toRemove(); };
    local.confirmFriends = [&relay](const QStringList& added, const QStringList& removed) {
        relay.friendList().confirm(added, removed);
    };
    local.adoptFriends = [&relay](const QStringList& codes) { relay.adoptFriends(codes); };
    return local;
}
} // namespace

void Visits::setUpSync() {
    state->relay->onState = [this](const QJsonObject& shared) { applyShared(shared); };
    state->relay->onSync = [this] { pushShared(); };
}

void Visits::pushShared() {
    auto& relay = *state->relay;
    if (!relay.connected() || !relay.sharesProgress()) return;
    SharedProgress progress(Defaults::shared(), localProgress(scene, relay));
    if (const auto change = progress.push()) relay.sync(change->first, change->second);
}

void Visits::applyShared(const QJsonObject& shared) {
    SharedProgress progress(Defaults::shared(), localProgress(scene, *state->relay));
    progress.code = state->syncCode;
    progress.revision = state->syncRevision;
    progress.apply(shared);
    state->syncCode = progress.code;
    state->syncRevision = progress.revision;
    scene.pointsChanged();
}

// ---- presence ----

QString Visits::presenceDetails() const {
    return identity().second + ", level " + QString::number(ZibScene::level(scene.typing.earned));
}

QString Visits::presenceState() const {
    if (scene.mode == ZibScene::Mode::away)
        return "Out visiting " + (state->destination ? state->destination->pet : QStringLiteral("a friend"));
    if (state->guest) return QStringLiteral("Has a visitor round");
    if (scene.mode == ZibScene::Mode::sleep) return QStringLiteral("Fast asleep");
    if (scene.memory->data.hunger > 85) return QStringLiteral("Starving");
    if (scene.now < scene.rageUntil) return QStringLiteral("Absolutely livid");
    if (scene.memory->data.mood > 25) return QStringLiteral("Suspiciously content");
    return QStringLiteral("Grumpy, as usual");
}
