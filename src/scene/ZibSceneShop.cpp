// His shop: the right-click menus, paying with points, buying things, the party hat and paid mischief.
#include "scene/ZibScene.h"

#include "desk/Desktop.h"
#include "kit/Action.h"
#include "kit/ShapeNode.h"
#include "scene/Prices.h"
#include "services/Achievements.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/Sound.h"

#include <QAction>
#include <cmath>

namespace {

QString priced(const QString& title, qint64 cost) {
    return cost >= 1 ? title + QStringLiteral("  (%1)").arg(cost) : title;
}

QAction* info(QMenu& menu, const QString& text) {
    QAction* row = menu.addAction(text);
    row->setEnabled(false);
    return row;
}

} // namespace

const std::vector<ShopState::Section>& ZibScene::stock() {
    static const std::vector<ShopState::Section> table = {
        {QStringLiteral("Food"),
         {{"biscuit", QStringLiteral("🍪 Biscuit"), 50},
          {"dinner", QStringLiteral("🍗 Dinner"), 200},
          {"pint", QStringLiteral("🍺 Pint"), 120}}},
        {QStringLiteral("Toys and furniture"),
         {{"ball", QStringLiteral("⚽ Football"), 400},
          {"plant", QStringLiteral("🪴 Plant"), 600},
          {"bed", QStringLiteral("🛏️ Bed"), 1500},
          {"tv", QStringLiteral("📺 Telly"), 2500},
          {"house", QStringLiteral("🏠 House"), 5000}}},
        {QStringLiteral("Machines"),
         {{"trampoline", QStringLiteral("Trampoline"), 900},
          {"fan", QStringLiteral("Fan"), 700},
          {"cannon", QStringLiteral("Cannon"), 1500},
          {"portal_a", QStringLiteral("Pair of portals"), 2000}}},
    };
    return table;
}

const std::vector<ShopState::Row>& ZibScene::rare() {
    static const std::vector<ShopState::Row> rows = {
        {"duck", QStringLiteral("🦆 Rubber duck"), 700},
        {"goldbiscuit", QStringLiteral("✨ Golden biscuit"), 350}};
    return rows;
}

const std::vector<ShopState::Row>& ZibScene::seasonal() {
    static const std::vector<ShopState::Row> rows = {{"tree", QStringLiteral("🎄 Christmas tree"), 1200}};
    return rows;
}

QString ZibScene::bar(double value) {
    const int n = std::clamp(int(std::round(value / 100 * 8)), 0, 8); // std::round: halves away from zero
    return QString(n, QChar(0x2588)) + QString(8 - n, QChar(0x2591));
}

qint64 ZibScene::dayOrdinal(QDate date) {
    // Days of the proleptic Gregorian calendar, 0001-01-01 being day 1.
    return date.toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1;
}

const ShopState::Row* ZibScene::rareOfDay(qint64 ordinal) {
    if (ordinal % 3 == 0) return nullptr;
    return &rare()[size_t(ordinal % 2)];
}

bool ZibScene::onScreen(const QString& key) const {
    return things && things->first(key) != nullptr;
}

bool ZibScene::onOffer(const ShopState::Row& row) const {
    const ThingKind* kind = ThingKind::find(row.key);
    return !(kind && kind->keeps && onScreen(row.key));
}

void ZibScene::addBuyRow(QMenu& menu, const ShopState::Row& row) {
    QAction* action = menu.addAction(priced(row.title, row.cost));
    action->setData(row.key);
    action->setEnabled(typing.points >= row.cost);
    const QString key = row.key;
    QObject::connect(action, &QAction::triggered, [this, key] { buy(key); });
}

QMenu* ZibScene::shopMenu() {
    auto* menu = new QMenu;
    const auto& data = memory->data;
    info(*menu, QStringLiteral("Shop · %1 pts to spend").arg(typing.points));
    info(*menu, QStringLiteral("Hunger   ") + bar(data.hunger));
    info(*menu, QStringLiteral("Boredom  ") + bar(data.boredom));
    if (needs.wish) info(*menu, QStringLiteral("He wants ") + needs.wish->label);
    auto* stay = menu->addAction(extras.stay ? QStringLiteral("📍 Let him wander again")
                                             : QStringLiteral("📍 Stay put here"));
    QObject::connect(stay, &QAction::triggered, [this] { toggleStay(); });

    for (const auto& section : stock()) {
        std::vector<const ShopState::Row*> offered;
        for (const auto& row : section.rows)
            if (onOffer(row)) offered.push_back(&row);
        if (offered.empty()) continue;
        menu->addSeparator();
        info(*menu, section.name);
        for (const auto* row : offered)
            addBuyRow(*menu, *row);
    }
    if (const auto* row = rareOfDay(dayOrdinal(shop.today())); row && onOffer(*row)) {
        menu->addSeparator();
        info(*menu, QStringLiteral("Today only"));
        addBuyRow(*menu, *row);
    }
    if (festiveForShop() && !onScreen(QStringLiteral("tree"))) {
        menu->addSeparator();
        info(*menu, QStringLiteral("Christmas"));
        addBuyRow(*menu, seasonal().front());
    }
    menu->addSeparator();

    if (ownsHat) {
        auto* hat = menu->addAction(hatOn ? QStringLiteral("🎉 Take his hat off")
                                          : QStringLiteral("🎉 Give his hat back"));
        QObject::connect(hat, &QAction::triggered, [this] { toggleHat(); });
    } else {
        auto* hat = menu->addAction(priced(QStringLiteral("🎉 Party hat"), Prices::hat));
        hat->setEnabled(typing.points >= Prices::hat);
        QObject::connect(hat, &QAction::triggered, [this] { buyHat(); });
    }
    for (QAction* row : wardrobeItems(menu))
        menu->addAction(row);
    auto* bazRow = menu->addAction(baz_.rival() ? QStringLiteral("🧍 Send Baz home")
                                                : QStringLiteral("🧍 Invite Baz round"));
    QObject::connect(bazRow, &QAction::triggered, [this] { baz_.toggle(); });
    menu->addMenu(visitMenu(menu));

    menu->addSeparator();
    info(*menu, QStringLiteral("Chaos"));
    const struct {
        const char* title;
        qint64 cost;
        void (ZibScene::*act)();
    } chaos[] = {{"😡 Wind him up", Prices::windUp, &ZibScene::enrage},
                 {"🔫 Shoot him", Prices::shoot, &ZibScene::shoot},
                 {"🎹 Drop a piano on him", Prices::piano, &ZibScene::dropPiano},
                 {"💣 Bomb", Prices::bomb, &ZibScene::bomb}};
    for (const auto& row : chaos) {
        auto* action = menu->addAction(priced(QString::fromUtf8(row.title), row.cost));
        action->setEnabled(typing.points >= row.cost);
        const auto act = row.act;
        QObject::connect(action, &QAction::triggered, [this, act] { (this->*act)(); });
    }
    return menu;
}

QMenu* ZibScene::visitMenu(QMenu* parent) {
    if (shop.visitSubmenu) return shop.visitSubmenu(parent);
    auto* menu = new QMenu(QStringLiteral("🚪 Send him visiting"), parent);
    info(*menu, QStringLiteral("Nobody to visit yet"));
    return menu;
}

// Whether the Christmas tree is sold: the festive switch when set, else the month of December.
bool ZibScene::festiveForShop() const {
    if (const auto stored = Settings::christmas.stored()) return *stored;
    return shop.today().month() == 12;
}

QMenu* ZibScene::thingMenu(const Thing::Ptr& thing) {
    shop.menuThing = thing;
    auto* menu = new QMenu;
    const QString key = thing->kind.key;
    if (key == QLatin1String("fan") || key == QLatin1String("cannon")) {
        auto* turn = menu->addAction(QStringLiteral("Turn it round"));
        QObject::connect(turn, &QAction::triggered, [this] { flipThing(); });
    }
    auto* take = menu->addAction(QStringLiteral("Take the ") + thing->kind.name + QStringLiteral(" away"));
    QObject::connect(take, &QAction::triggered, [this] { takeThing(); });
    return menu;
}

void ZibScene::popupMenu(QMenu* menu) {
    if (shop.popup) {
        shop.popup(menu);
        return;
    }
    if (shop.open) shop.open->close();
    shop.open = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(desk::Desktop::shared().pointer().toPoint());
}

void ZibScene::rightMouseDown(double seconds) {
    (void)seconds;
    if (!me) return;
    const QPointF p = pointerNow();
    if (visitHooks.guest && bodyHit(visitHooks.guest->actor, p)) {
        if (QMenu* menu = guestMenu()) popupMenu(menu);
    } else if (mode != Mode::away && bodyHit(*me, p))
        popupMenu(shopMenu());
    else if (const auto thing = things->hit(p))
        popupMenu(thingMenu(thing));
}

bool ZibScene::spend(qint64 n) {
    if (n < 0 || typing.points < n) return false;
    typing.points -= n;
    if (n > 0) Sound::shared().play(QStringLiteral("buy"));
    Settings::points.set(typing.points);
    updateScoreLabel();
    if (onPoints) onPoints(typing.points);
    if (n >= 1) me->floatText(QStringLiteral("-%1").arg(n), QColor::fromRgbF(1, 0.4, 0.4));
    return true;
}

QPointF ZibScene::dropPoint(double lo, double hi) {
    const double r = Random::shared().uniform(lo, hi);
    const double w = world.size.width();
    const double x = me->pos.x() < w / 2 ? me->pos.x() + r : me->pos.x() - r;
    return {std::clamp(x, 50.0, w - 50), world.size.height() - 120};
}

void ZibScene::buy(const QString& key) {
    const ThingKind* kind = ThingKind::find(key);
    if (!kind) return;
    std::optional<int> cost;
    for (const auto& section : stock())
        for (const auto& row : section.rows)
            if (!cost && row.key == key) cost = row.cost;
    for (const auto* table : {&rare(), &seasonal()})
        for (const auto& row : *table)
            if (!cost && row.key == key) cost = row.cost;
    if (!cost) return;
    if (kind->keeps && onScreen(key)) return;
    if (!spend(*cost)) return;

    if (kind->food > 0) {
        if (auto thing = things->spawn(key, dropPoint(100, 220))) thing->gift = true;
        if (mode == Mode::idle) timer = std::min(timer, 0.6);
        return;
    }
    const bool portals = key == QLatin1String("portal_a");
    if (portals) {
        const double w = world.size.width();
        const QPointF a(std::clamp(me->pos.x() - 160, 60.0, w - 60), me->pos.y() + 20);
        const QPointF b(me->pos.x() < w / 2 ? w - 200 : 200, me->pos.y() + 260);
        for (const auto& [k, at] :
             {std::pair{QStringLiteral("portal_a"), a}, std::pair{QStringLiteral("portal_b"), b}})
            if (auto portal = things->spawn(k, at)) portal->resting = true;
    } else {
        things->spawn(key, dropPoint(100, 220));
    }
    things->save();
    checkCollections();
    auto& data = memory->data;
    adjust(data.boredom, -20);
    adjust(data.mood, 12, -100, 100);
    const QString what = portals
                             ? QStringLiteral("a pair of portals: go in one and you come out of the other")
                             : "a " + kind->name;
    remark("They just bought you " + what + " for your patch of the screen." +
               wished(portals ? QStringLiteral("portals") : key),
           QStringLiteral("Oh. For me?"), true);
}

void ZibScene::buyHat() {
    if (ownsHat || !spend(Prices::hat)) return;
    ownsHat = hatOn = true;
    Defaults::shared().set({Settings::ownsHat(true), Settings::hatOn(true)});
    updateHat();
    confetti();
    remark(QStringLiteral("They just put a party hat on your head.") + wished(QStringLiteral("hat")),
           QStringLiteral("A party hat. Great."), true);
}

void ZibScene::toggleHat() {
    hatOn = !hatOn;
    Settings::hatOn.set(hatOn);
    updateHat();
    adjust(memory->data.mood, hatOn ? 5 : -10, -100, 100);
    if (!hatOn) memory->record(QStringLiteral("hatOff"));
    speech.lastSay = now;
    speak(*me,
          hatOn ? QStringLiteral("Fine. Hat's back. Happy now?") : QStringLiteral("Hey! That was my hat!"));
}

void ZibScene::enrage() {
    if (!spend(Prices::windUp)) return;
    adjust(memory->data.mood, -15, -100, 100);
    rageUntil = now + 10;
    memory->record(QStringLiteral("windUp"));
    remark(QStringLiteral("They spent points purely to wind you up. You are furious."),
           QStringLiteral("RIGHT. THAT'S IT."), true);
}

void ZibScene::shoot() {
    if (mode == Mode::inCannon || mode == Mode::away || !spend(Prices::shoot)) return;
    settle();
    const QPointF target(me->pos.x(), me->pos.y() + 30 * me->rig->yScale);
    const double d = cursor.x() <= me->pos.x() ? 1 : -1;
    auto bullet = kit::ShapeNode::rect(QRectF(-7, -2, 14, 4));
    bullet->fillColour = QColor::fromRgbF(1, 0.9, 0.4);
    bullet->strokeColour = Qt::transparent;
    bullet->position = cursor;
    bullet->zRotation = std::atan2(target.y() - cursor.y(), target.x() - cursor.x());
    bullet->zPosition = 40;
    addChild(bullet);
    std::weak_ptr<bool> alive = shop.alive;
    using kit::Action;
    bullet->run(Action::sequence({Action::moveTo(target, 0.1), Action::run([this, alive, d] {
                                      if (!alive.expired()) bulletArrived(d);
                                  }),
                                  Action::removeFromParent()}));
}

void ZibScene::bulletArrived(double d) {
    me->floatText(QStringLiteral("BANG"), QColor::fromRgbF(1, 0.9, 0.3));
    adjust(memory->data.mood, -25, -100, 100);
    memory->record(QStringLiteral("shot"));
    Achievements::shared().unlock(QStringLiteral("shot"));
    Sound::shared().play(QStringLiteral("bang"));
    launch(900 * d, 620, -10 * d);
    locomotion.thrown = true;
    reactions.koPending = true;
    reactions.koEvent = Remark{QStringLiteral("They just shot you. You survived and you are upset about it."),
                               QStringLiteral("You SHOT me. What is wrong with you?")};
    speech.lastSay = now;
    speak(*me, QStringLiteral("OW!"));
}

void ZibScene::dropPiano() {
    if (!spend(Prices::piano)) return;
    if (auto piano = things->spawn(QStringLiteral("piano"), {me->pos.x(), world.size.height() - 140}))
        piano->expires = now + 7;
    if (mode == Mode::idle) timer = std::max(timer, 1.2);
}

void ZibScene::bomb() {
    if (!spend(Prices::bomb)) return;
    const double w = world.size.width();
    const double x = std::clamp(me->pos.x() < w / 2 ? me->pos.x() + 70 : me->pos.x() - 70, 40.0, w - 40);
    if (auto bomb = things->spawn(QStringLiteral("bomb"), {x, world.size.height() - 120}))
        bomb->fuse = now + 3.2;
    speech.lastSay = now;
    speak(*me, QStringLiteral("Is that a..."));
    if (mode == Mode::idle) timer = std::min(timer, 0.5);
}

void ZibScene::flipThing() {
    const auto& thing = shop.menuThing;
    if (!thing) return;
    thing->facing = -thing->facing;
    thing->node->xScale = thing->kind.scale * thing->facing;
    things->save();
}

void ZibScene::takeThing() {
    const Thing::Ptr thing = shop.menuThing;
    if (!thing || thing->gone) return;
    if (thing->holdsCritter) ejectFromCannon();
    things->remove(thing, true);
    const QString key = thing->kind.key;
    if (key == QLatin1String("portal_a") || key == QLatin1String("portal_b")) {
        if (auto other = things->first(key == QLatin1String("portal_a") ? QStringLiteral("portal_b")
                                                                        : QStringLiteral("portal_a")))
            things->remove(other, true);
    }
    things->save();
    if (!thing->kind.keeps) return;
    auto& data = memory->data;
    if (key == QLatin1String("ball")) {
        adjust(data.mood, -25, -100, 100);
        rageUntil = now + 8;
        memory->record(QStringLiteral("ballTaken"));
        remark(QStringLiteral("They just took your football away from you."),
               QStringLiteral("HEY. GIVE THAT BACK."), true);
    } else {
        adjust(data.mood, -10, -100, 100);
        remark("They just took your " + thing->kind.name + " away.", QStringLiteral("I was using that."),
               true);
    }
}
