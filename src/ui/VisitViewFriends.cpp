// The visit dialog's internet side: friend codes with their presence, and linking other computers.
#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "services/Settings.h"
#include "ui/VisitView.h"
#include "visits/Relay.h"
#include "visits/VisitText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>

namespace {

void switchButton(QPainter& p, const QRectF& r, bool on, const QColor& green, const QColor& dark) {
    PixelDraw::block(p, r, on ? green : dark, PixelDraw::backdrop(), 1);
    PixelFont::centred(p, on ? QStringLiteral("ON") : QStringLiteral("OFF"), r, r.center().y() - 5, 2,
                       on ? PixelDraw::ink() : PixelDraw::muted());
}

} // namespace

void VisitView::drawFriends(QPainter& p) {
    const bool online = Settings::onlineVisits.value();
    Relay* relay = this->relay();
    heading(p, QStringLiteral("FRIENDS"));
    const QRectF internet(590, 30, 82, 30);
    switchButton(p, internet, online, green, dark);
    addHit(internet, [this, online] {
        if (actions.setOnlineVisits) actions.setOnlineVisits(!online);
    });
    const QString over = QStringLiteral("VISITS OVER THE INTERNET");
    text(p, over, 578 - PixelFont::width(over, 2), 40, 2, PixelDraw::muted());
    const bool codes = online && relay; // the code area needs the relay client
    if (field->isHidden() == codes) field->setHidden(!codes);

    const auto close = [this] { closeNow(); };
    const QRectF closeRect(572, 378, 100, 34);
    if (!codes) {
        const QString lines[] = {
            QStringLiteral("SWITCH THIS ON TO VISIT FRIENDS WHO AREN'T NEARBY."),
            QStringLiteral("HE GETS A FRIEND CODE TO SWAP WITH PEOPLE YOU KNOW."),
            QString(),
            QStringLiteral("WHAT LEAVES THIS COMPUTER: HIS NAME, YOURS, HIS COLOUR AND"),
            QStringLiteral("OUTFIT, POSTCARDS AND GIFTS SENT ON VISITS."),
            QStringLiteral("YOUR PROGRESS SYNCS ONLY IF YOU LINK ANOTHER COMPUTER."),
            QStringLiteral("YOUR TYPING AND APP ACTIVITY STAY ON THIS COMPUTER."),
        };
        for (int i = 0; i < 7; ++i)
            text(p, lines[i], 48, 96 + 20 * i, 2, i == 3 || i == 4 ? PixelDraw::muted() : PixelDraw::cream());
        button(p, closeRect, QStringLiteral("CLOSE"), PixelDraw::gold(), PixelDraw::ink(), close);
        return;
    }

    text(p, QStringLiteral("YOUR CODE"), 48, 84, 2, PixelDraw::muted());
    const Relay::Status state = relay->status();
    const bool noServer = state == Relay::Status::noServer;
    const bool elsewhere = state == Relay::Status::replaced;
    const std::optional<QString> code = noServer ? std::nullopt : relay->code();
    const bool connected = relay->connected();
    text(p,
         code        ? *code
         : connected ? QStringLiteral("...")
         : noServer  ? QStringLiteral("NO RELAY SERVER SET")
         : elsewhere ? QStringLiteral("IN USE ELSEWHERE")
                     : QStringLiteral("CONNECTING"),
         48, 106, 5, PixelDraw::cream());
    if (code) {
        const QRectF copy(PixelFont::width(code->toUpper(), 5) + 64, 102, 76, 30);
        const bool copied = status == QLatin1String("COPIED");
        button(p, copy, copied ? QStringLiteral("COPIED") : QStringLiteral("COPY"),
               copied ? dark : PixelDraw::gold(), copied ? PixelDraw::muted() : PixelDraw::ink(),
               [this, code] {
                   QClipboard* clipboard = QGuiApplication::clipboard();
                   clipboard->clear();
                   clipboard->setText(*code);
                   status = QStringLiteral("COPIED");
               });
        if (!connected)
            text(p, elsewhere ? QStringLiteral("IN USE ELSEWHERE") : QStringLiteral("RECONNECTING"), 470, 108,
                 2, PixelDraw::gold());
    }
    text(p,
         noServer ? QStringLiteral("SET THE RELAY SERVER IN HIS SETTINGS FIRST.")
                  : QStringLiteral("GIVE IT TO A FRIEND. ASK FOR THEIRS."),
         48, 144, 2, PixelDraw::muted());
    block(p, QRectF(field->geometry()).adjusted(-10, -8, 10, 8), PixelDraw::ink());
    button(p, QRectF(470, 180, 82, 34), QStringLiteral("ADD"), PixelDraw::gold(), PixelDraw::ink(),
           [this] { addFriend(); });
    if (!status.isEmpty() && status != QLatin1String("COPIED"))
        text(p, status, 48, 215, 1.5, PixelDraw::gold());
    drawFriendList(p, *relay);

    text(p, QStringLiteral("LET STRANGERS KNOCK"), 48, 390, 2, PixelDraw::cream());
    const bool open = Settings::openDoor.value();
    const QRectF door(250, 380, 70, 30);
    switchButton(p, door, open, green, dark);
    addHit(door, [this, open] {
        Settings::openDoor.set(!open);
        if (Relay* r = this->relay()) r->hello(); // the relay learns the new setting
    });
    text(p, QStringLiteral("THEY CAN ONLY SEND READY-MADE CARDS"), 48, 416, 1.5, PixelDraw::muted());
    button(p, closeRect, QStringLiteral("CLOSE"), PixelDraw::gold(), PixelDraw::ink(), close);
}

void VisitView::drawFriendList(QPainter& p, Relay& relay) {
    const QStringList codes = relay.friendList().codes();
    const int n = int(codes.size());
    const int last = n > 0 ? (n - 1) / friendsPerPage : 0;
    friendPage = std::clamp(friendPage, 0, last);
    if (n == 0) {
        text(p, QStringLiteral("NO FRIENDS ADDED YET."), 48, 236, 2, PixelDraw::muted());
        return;
    }
    const bool connected = relay.connected();
    for (int i = friendPage * friendsPerPage; i < std::min(n, (friendPage + 1) * friendsPerPage); ++i) {
        const QString& code = codes[i];
        const double y = 236 + 30 * (i - friendPage * friendsPerPage);
        PixelDraw::block(p, QRectF(40, y - 6, 640, 28), PixelDraw::panel(), PixelDraw::backdrop(), 1);
        text(p, code, 52, y + 3, 1.5, PixelDraw::gold());
        const VisitNet::Peer* peer = nullptr;
        for (const auto& f : relay.friends())
            if (f.code == code) {
                peer = &f;
                break;
            }
        const bool unknown = relay.unknownCodes().contains(code);
        QString about;
        if (relay.retiredCodes().contains(code))
            about = QStringLiteral("ASK FOR THEIR NEW CODE");
        else if (unknown)
            about = QStringLiteral("NOBODY HAS THIS CODE");
        else if (peer)
            about = peer->pet.isEmpty() ? QStringLiteral("OFFLINE") : peer->label();
        else
            about = connected ? QStringLiteral("CHECKING CODE") : QStringLiteral("WAITING TO CONNECT");
        text(p, VisitText::leftCharacters(about, 30), 233, y + 3, 1.5,
             unknown ? PixelDraw::muted() : PixelDraw::cream());
        if (peer)
            text(p, peer->online ? QStringLiteral("IN") : QStringLiteral("OUT"), 520, y + 3, 2,
                 peer->online ? green : PixelDraw::muted());
        button(p, QRectF(584, y - 4, 90, 24), QStringLiteral("REMOVE"), dark, PixelDraw::muted(),
               [this, code] {
                   if (Relay* r = this->relay()) r->removeFriend(code);
               });
    }
    if (n > friendsPerPage) {
        text(p, QStringLiteral("PAGE %1 OF %2").arg(friendPage + 1).arg(last + 1), 144, 360, 1.5,
             PixelDraw::muted());
        if (friendPage > 0)
            button(p, QRectF(48, 352, 80, 24), QStringLiteral("PREV"), PixelDraw::gold(), PixelDraw::ink(),
                   [this] { --friendPage; });
        if (friendPage < last)
            button(p, QRectF(275, 352, 80, 24), QStringLiteral("NEXT"), PixelDraw::gold(), PixelDraw::ink(),
                   [this] { ++friendPage; });
    }
}

void VisitView::addFriend() {
    Relay* relay = this->relay();
    if (!relay) return;
    const QString typed = field->text();
    const FriendList::Add result = relay->addFriend(typed);
    switch (result) {
    case FriendList::Add::added:
    case FriendList::Add::savedOffline:
        field->clear();
        friendPage = std::max(0, int(relay->friendList().codes().size()) - 1) / friendsPerPage;
        break;
    case FriendList::Add::alreadyFriend:
        if (const int at = relay->friendList().indexOf(typed); at >= 0) friendPage = at / friendsPerPage;
        break;
    default:
        break;
    }
    status = addResultText(result);
}

void VisitView::drawLink(QPainter& p) {
    Relay* relay = this->relay();
    const bool connected = relay && relay->connected();
    const Relay::Status state = relay ? relay->status() : Relay::Status::off;
    heading(p, QStringLiteral("YOUR OTHER COMPUTERS"));
    text(p, QStringLiteral("LINK THEM AND HIS COINS, STICKERS AND FRIENDS FOLLOW YOU."), 48, 72, 2,
         PixelDraw::muted());
    text(p, QStringLiteral("FURNITURE AND TYPING STATS STAY ON EACH COMPUTER."), 48, 92, 2,
         PixelDraw::muted());
    text(p, QStringLiteral("ON THIS COMPUTER"), 48, 132, 2, PixelDraw::cream());
    if (linkCode) {
        text(p, *linkCode, 48, 156, 6, PixelDraw::gold());
        text(p, QStringLiteral("TYPE THIS ON YOUR OTHER COMPUTER. IT LASTS TEN MINUTES."), 48, 200, 2,
             PixelDraw::muted());
    } else {
        button(p, QRectF(48, 154, 190, 34),
               connected                          ? QStringLiteral("GET A LINK CODE")
               : state == Relay::Status::noServer ? QStringLiteral("NO RELAY SERVER")
               : state == Relay::Status::replaced ? QStringLiteral("NOT CONNECTED")
                                                  : QStringLiteral("CONNECTING"),
               connected ? PixelDraw::gold() : dark, connected ? PixelDraw::ink() : PixelDraw::muted(),
               [this] {
                   Relay* r = this->relay();
                   if (r && r->connected()) r->askLinkCode(); // answered through onLinkCode
               });
    }
    text(p, QStringLiteral("OR, IF THE OTHER COMPUTER GAVE YOU A CODE"), 48, 256, 2, PixelDraw::cream());
    block(p, QRectF(field->geometry()).adjusted(-10, -8, 10, 8), PixelDraw::ink());
    button(p, QRectF(470, 290, 82, 34), QStringLiteral("LINK"), connected ? PixelDraw::gold() : dark,
           connected ? PixelDraw::ink() : PixelDraw::muted(), [this] {
               Relay* r = this->relay();
               if (!r || !r->connected()) return;
               status = QStringLiteral("LINKING...");
               r->link(field->text());
               field->clear();
           });
    if (!status.isEmpty()) text(p, status, 48, 346, 2, PixelDraw::gold());
    button(p, QRectF(572, 378, 100, 34), QStringLiteral("CLOSE"), PixelDraw::gold(), PixelDraw::ink(),
           [this] { closeNow(); });
}
