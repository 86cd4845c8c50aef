#include "ui/VisitView.h"

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "scene/ZibScene.h"
#include "visits/Relay.h"
#include "visits/VisitMessage.h"
#include "visits/VisitText.h"

#include <QLineEdit>
#include <QPainter>

namespace {

using Kind = VisitView::Mode::Kind;

const QRectF noteFrame(48, 134, 624, 24);
const QRectF friendsFrame(48, 186, 400, 24);
const QRectF linkFrame(48, 296, 400, 24);

int costOf(const std::vector<VisitMessage::Priced>& table, const QString& key) {
    for (const auto& row : table)
        if (row.key == key) return row.cost;
    return 0;
}

} // namespace

VisitView::VisitView(const std::weak_ptr<ZibScene>& scene, const Mode& mode_, VisitDialogActions actions_,
                     QWidget* parent)
    : PixelView(QSize(width, height), parent)
    , mode(mode_)
    , actions(std::move(actions_))
    , field(textField(this)) {
    // Pack, reply and the album draw without the scene too: its points then count as 0.
    needsScene = false;
    setScene(scene);

    QRectF frame = noteFrame;
    QString placeholder = QStringLiteral("a few words for the postcard");
    bool hidden = false;
    switch (mode.kind) {
    case Kind::friends:
        frame = friendsFrame;
        placeholder = QStringLiteral("a friend's code, like OTTER-4821");
        field->setMaxLength(FriendList::maxTyped); // far beyond any real code
        break;
    case Kind::link:
        frame = linkFrame;
        placeholder = QStringLiteral("the code from your other computer");
        field->setMaxLength(FriendList::maxTyped); // far beyond any real code
        break;
    case Kind::cards:
        hidden = true;
        break;
    case Kind::pack:
    case Kind::reply:
        hidden = mode.stranger; // strangers exchange only ready-made cards
        break;
    }
    field->setGeometry(frame.toRect());
    field->setPlaceholderText(placeholder);
    field->setHidden(hidden);
    connect(field, &QLineEdit::textEdited, this, &VisitView::edited);
}

VisitView::~VisitView() = default;

QString VisitView::title(Mode::Kind kind) {
    switch (kind) {
    case Kind::pack:
        return QStringLiteral("Send him visiting");
    case Kind::reply:
        return QStringLiteral("Goodbye");
    case Kind::cards:
        return QStringLiteral("Postcards");
    case Kind::friends:
        return QStringLiteral("Friends");
    case Kind::link:
        return QStringLiteral("Your other computers");
    }
    return {};
}

QStringList VisitView::wrap(const QString& text, int width) {
    QStringList lines;
    QString line;
    int lineLength = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int length = int(VisitText::characters(word).size());
        if (!line.isEmpty() && lineLength + length + 1 > width) {
            lines << line;
            line.clear();
            lineLength = 0;
        }
        if (!line.isEmpty()) {
            line += QLatin1Char(' ');
            ++lineLength;
        }
        line += word;
        lineLength += length;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

std::optional<qint64> VisitView::stepPreset(std::optional<qint64> preset, int step) {
    const qint64 n = VisitMessage::presets().size();
    const qint64 at = (preset.value_or(n) + step + n + 1) % (n + 1);
    return at == n ? std::nullopt : std::optional<qint64>(at);
}

QString VisitView::costLine(int cost, qint64 points) {
    if (cost == 0) return QStringLiteral("FREE");
    return QStringLiteral("COSTS %1 OF YOUR %2 POINTS").arg(cost).arg(points);
}

QString VisitView::addResultText(FriendList::Add result) {
    switch (result) {
    case FriendList::Add::added:
        return QStringLiteral("SAVED");
    case FriendList::Add::savedOffline:
        return QStringLiteral("SAVED OFFLINE. WILL CHECK WHEN CONNECTED.");
    case FriendList::Add::invalid:
        return QStringLiteral("USE A CODE LIKE OTTER-4821");
    case FriendList::Add::ownCode:
        return QStringLiteral("THAT'S YOUR OWN CODE");
    case FriendList::Add::alreadyFriend:
        return QStringLiteral("ALREADY IN YOUR FRIENDS");
    case FriendList::Add::listFull:
        return QStringLiteral("FRIENDS LIST FULL");
    }
    return {};
}

int VisitView::cost() const {
    int total = gift ? costOf(VisitMessage::gifts(), *gift) : 0;
    if (mode.kind == Kind::pack) total += costOf(VisitMessage::pranks(), prank);
    return total;
}

Relay* VisitView::relay() const {
    return actions.relay ? actions.relay() : nullptr;
}

void VisitView::closeNow() {
    if (onClose) onClose();
}

void VisitView::dismissed() {
    if (mode.kind == Kind::reply && !answered) {
        answered = true;
        if (actions.sendReply) actions.sendReply(std::nullopt, std::nullopt, std::nullopt);
    }
    clearRelayCallbacks();
}

void VisitView::clearRelayCallbacks() {
    Relay* r = relay();
    if (!r) return;
    if (mode.kind == Kind::friends) r->onChange = nullptr;
    if (mode.kind == Kind::link) {
        r->onChange = nullptr;
        r->onLinkCode = nullptr;
        r->onLinked = nullptr;
    }
}

void VisitView::edited(const QString& typed) {
    if (mode.kind == Kind::friends) {
        status.clear();
    } else if (mode.kind != Kind::link && VisitText::characters(typed).size() > noteCharacters) {
        // By characters as the reader sees them, never cutting one in half.
        field->setText(VisitText::leftCharacters(typed, noteCharacters));
    }
    update();
}

// ---- drawing conventions ----

void VisitView::text(QPainter& p, const QString& s, double x, double y, double scale, const QColor& colour) {
    PixelFont::draw(p, s.toUpper(), x, y, scale, colour);
}

void VisitView::heading(QPainter& p, const QString& s) {
    text(p, s, 48, 36, 4, PixelDraw::gold());
}

void VisitView::subtitle(QPainter& p, const QString& s) {
    text(p, s, 48, 72, 2, PixelDraw::muted());
}

void VisitView::button(QPainter& p, const QRectF& r, const QString& label, const QColor& face,
                       const QColor& ink, std::function<void()> action) {
    block(p, r, face);
    PixelFont::centred(p, label.toUpper(), r, r.center().y() - 5, 2, ink);
    addHit(r, std::move(action));
}

void VisitView::choices(QPainter& p, const std::vector<std::pair<QString, QString>>& pills,
                        const QString& chosen, double y, const std::function<void(const QString&)>& pick) {
    double x = 48;
    for (const auto& [key, label] : pills) {
        const double w = PixelFont::width(label.toUpper(), 2) + 24;
        const bool on = key == chosen;
        button(p, QRectF(x, y, w, 30), label, on ? PixelDraw::gold() : dark,
               on ? PixelDraw::ink() : PixelDraw::muted(), [pick, key = key] { pick(key); });
        x += w + 8;
    }
}

void VisitView::giftRow(QPainter& p, const QString& title, double y) {
    text(p, title, 48, y, 2, PixelDraw::muted());
    std::vector<std::pair<QString, QString>> pills{{QString(), QStringLiteral("NOTHING")}};
    for (const auto& row : VisitMessage::gifts())
        pills.emplace_back(row.key, row.label + QLatin1Char(' ') + QString::number(row.cost));
    choices(p, pills, gift.value_or(QString()), y + 22, [this](const QString& key) {
        gift = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    });
}

void VisitView::noteBox(QPainter& p, const QString& label) {
    text(p, label, 48, 108, 2, PixelDraw::muted());
    const qsizetype left =
        std::max<qsizetype>(0, noteCharacters - VisitText::characters(field->text()).size());
    const QString counter = QString::number(left) + QStringLiteral(" LEFT");
    text(p, counter, 672 - PixelFont::width(counter, 2), 108, 2, PixelDraw::muted());
    block(p, QRectF(field->geometry()).adjusted(-10, -8, 10, 8), PixelDraw::ink());
}

void VisitView::presets(QPainter& p, const QString& label) {
    text(p, label, 48, 108, 2, PixelDraw::muted());
    block(p, QRectF(38, 126, 644, 40), PixelDraw::ink());
    if (const auto card = VisitMessage::presetText(preset))
        text(p, *card, 100, 141, 2, PixelDraw::cream());
    else
        text(p, QStringLiteral("NO CARD"), 100, 141, 2, PixelDraw::muted());
    button(p, QRectF(44, 131, 44, 30), QStringLiteral("<"), dark, PixelDraw::muted(),
           [this] { preset = stepPreset(preset, -1); });
    button(p, QRectF(632, 131, 44, 30), QStringLiteral(">"), dark, PixelDraw::muted(),
           [this] { preset = stepPreset(preset, +1); });
}

void VisitView::footer(QPainter& p, qint64 points) {
    const int c = cost();
    text(p, costLine(c, points), 48, 390, 2, points < c ? warning : PixelDraw::muted());
}

void VisitView::draw(QPainter& p) {
    p.fillRect(rect(), PixelDraw::backdrop());
    const std::shared_ptr<ZibScene> scene = this->scene();
    const qint64 points = scene ? scene->typing.points : 0;
    switch (mode.kind) {
    case Kind::pack:
        drawPack(p, points);
        break;
    case Kind::reply:
        drawReply(p, points);
        break;
    case Kind::cards:
        drawCards(p);
        break;
    case Kind::friends:
        if (scene) drawFriends(p);
        break;
    case Kind::link:
        if (scene) drawLink(p);
        break;
    }
}

// ---- pack ----

void VisitView::drawPack(QPainter& p, qint64 points) {
    heading(p, QStringLiteral("SEND HIM VISITING"));
    subtitle(p, mode.peer.stranger ? QStringLiteral("TO WHOEVER'S DOOR IS OPEN")
                                   : QStringLiteral("TO ") + mode.peer.label());
    if (mode.peer.stranger)
        presets(p, QStringLiteral("A POSTCARD TO TAKE"));
    else
        noteBox(p, QStringLiteral("A POSTCARD TO TAKE"));
    giftRow(p, QStringLiteral("A GIFT TO TAKE"), 190);
    text(p, QStringLiteral("WHILE HE'S THERE"), 48, 268, 2, PixelDraw::muted());
    std::vector<std::pair<QString, QString>> pills;
    for (const auto& row : VisitMessage::pranks())
        pills.emplace_back(row.key, row.cost >= 1 ? row.label + QLatin1Char(' ') + QString::number(row.cost)
                                                  : row.label);
    choices(p, pills, prank, 290, [this](const QString& key) { prank = key; });
    footer(p, points);
    button(p, QRectF(452, 378, 100, 34), QStringLiteral("CANCEL"), dark, PixelDraw::muted(),
           [this] { closeNow(); });
    const bool affordable = points >= cost();
    const bool hasScene = bool(scene());
    button(p, QRectF(564, 378, 108, 34), QStringLiteral("SEND HIM"), affordable ? green : dark,
           affordable ? PixelDraw::ink() : PixelDraw::muted(), [this, affordable, hasScene] {
               if (!hasScene || !affordable || !scene() || !actions.sendVisiting) return;
               if (actions.sendVisiting(mode.peer, field->text(), gift, prank, preset)) closeNow();
           });
}

// ---- reply ----

void VisitView::drawReply(QPainter& p, qint64 points) {
    heading(p, QStringLiteral("GOING HOME"));
    subtitle(p, mode.name + QStringLiteral(" IS HEADING HOME. SEND SOMETHING BACK?"));
    if (mode.stranger)
        presets(p, QStringLiteral("A CARD FOR HIM TO CARRY"));
    else
        noteBox(p, QStringLiteral("A NOTE FOR HIM TO CARRY"));
    giftRow(p, QStringLiteral("A GIFT FOR THE ROAD"), 190);
    footer(p, points);
    button(p, QRectF(420, 378, 120, 34), QStringLiteral("JUST WAVE"), dark, PixelDraw::muted(), [this] {
        answered = true;
        if (scene() && actions.sendReply) actions.sendReply(std::nullopt, std::nullopt, std::nullopt);
        closeNow();
    });
    const bool affordable = points >= cost();
    button(p, QRectF(552, 378, 120, 34), QStringLiteral("SEND IT"), affordable ? green : dark,
           affordable ? PixelDraw::ink() : PixelDraw::muted(), [this, affordable] {
               if (!affordable) return;
               answered = true;
               const QString note = field->isHidden() ? QString() : field->text();
               if (scene() && actions.sendReply) actions.sendReply(note, gift, preset);
               closeNow();
           });
}

// ---- the album ----

void VisitView::drawCards(QPainter& p) {
    heading(p, QStringLiteral("POSTCARDS"));
    const std::vector<Postcard> cards = actions.postcards ? actions.postcards() : std::vector<Postcard>{};
    const int count = int(cards.size());
    const int index = mode.index;
    const auto close = [this] { closeNow(); };
    if (index < 0 || index >= count) {
        text(p, QStringLiteral("NONE YET. SEND HIM VISITING AND SEE WHAT COMES BACK."), 48, 100, 2,
             PixelDraw::muted());
        button(p, QRectF(572, 378, 100, 34), QStringLiteral("CLOSE"), PixelDraw::gold(), PixelDraw::ink(),
               close);
        return;
    }
    const Postcard& card = cards[size_t(index)];
    const QRectF face(48, 84, 624, 270);
    PixelDraw::block(p, face, PixelDraw::cream(), PixelDraw::backdrop(), 2);
    const QRectF portrait(face.right() - 128, face.top() + 22, 100, 104);
    PixelDraw::block(p, portrait, PixelDraw::panel(), PixelDraw::cream(), 1);
    std::optional<Colours> colours;
    if (card.colour) colours = PixelDraw::shades(quint32(*card.colour));
    PixelDraw::pemmet(p, portrait.topLeft() + QPointF(14, 8), 3, true, colours);

    const QStringList lines = wrap(card.note, cardLineCharacters);
    for (int i = 0; i < std::min(int(lines.size()), cardLines); ++i)
        text(p, lines[i], face.left() + 26, face.top() + 28 + 20 * i, 2, PixelDraw::ink());
    const QString sender = card.from.isEmpty() ? card.pet : card.from + QStringLiteral(" AND ") + card.pet;
    text(p, QStringLiteral("FROM ") + sender, face.left() + 26, face.bottom() - 52, 2, PixelDraw::ink());
    text(p, card.date.toLocalTime().toString(QStringLiteral("d MMM yyyy")), face.left() + 26,
         face.bottom() - 32, 2, dateColour);
    text(p, QStringLiteral("%1 OF %2").arg(index + 1).arg(count), 48, 390, 2, PixelDraw::muted());
    if (index > 0)
        button(p, QRectF(340, 378, 100, 34), QStringLiteral("OLDER"), dark, PixelDraw::muted(),
               [this, index] { mode.index = index - 1; });
    if (index < count - 1)
        button(p, QRectF(452, 378, 108, 34), QStringLiteral("NEWER"), dark, PixelDraw::muted(),
               [this, index] { mode.index = index + 1; });
    button(p, QRectF(572, 378, 100, 34), QStringLiteral("CLOSE"), PixelDraw::gold(), PixelDraw::ink(), close);
}
