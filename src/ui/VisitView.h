#pragma once

#include "ui/PixelView.h"
#include "visits/FriendList.h"
#include "visits/Postcard.h"
#include "visits/VisitNet.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class Relay;

// What the visit dialog asks of the visit code; set by the owner. Unset actions do nothing.
struct VisitDialogActions {
    // Starts a trip; false when he cannot go (busy, away, short of points): the dialog then stays.
    std::function<bool(const VisitNet::Peer& to, const std::optional<QString>& note,
                       const std::optional<QString>& gift, const std::optional<QString>& prank,
                       std::optional<qint64> preset)>
        sendVisiting;
    std::function<void(std::optional<QString> note, std::optional<QString> gift,
                       std::optional<qint64> preset)>
        sendReply;
    std::function<void(bool on)> setOnlineVisits;
    // The relay client, or none.
    std::function<Relay*()> relay;
    // The kept postcards, oldest first.
    std::function<std::vector<Postcard>()> postcards = [] { return Postcard::all(); };
};

// The visit dialog's content: packing him for a trip, answering a guest who goes home, the postcard
// album, friend codes and linking the user's other computers. One view per dialog; painted whole on each
// pass with one real text field on top. It has no timer: it redraws after clicks, edits and the relay's
// news.
class VisitView : public ui::PixelView {
    Q_OBJECT
public:
    static constexpr int width = 720;
    static constexpr int height = 440;
    // A note's length in characters as the reader counts them.
    static constexpr int noteCharacters = 140;
    // The album's note lines: characters a line, lines at most.
    static constexpr int cardLineCharacters = 50;
    static constexpr int cardLines = 9;
    static constexpr int friendsPerPage = 4;

    struct Mode {
        enum class Kind { pack, reply, cards, friends, link };
        Kind kind = Kind::cards;
        VisitNet::Peer peer; // pack
        QString name;        // reply: the leaving guest
        bool stranger = false;
        int index = 0; // cards

        static Mode pack(const VisitNet::Peer& to) { return {Kind::pack, to, {}, to.stranger, 0}; }
        static Mode reply(const QString& name, bool stranger) { return {Kind::reply, {}, name, stranger, 0}; }
        static Mode cards(int index) { return {Kind::cards, {}, {}, false, index}; }
        static Mode friends() { return {Kind::friends, {}, {}, false, 0}; }
        static Mode link() { return {Kind::link, {}, {}, false, 0}; }
    };

    VisitView(const std::weak_ptr<ZibScene>& scene, const Mode& mode, VisitDialogActions actions = {},
              QWidget* parent = nullptr);
    ~VisitView() override;

    // The window title of a mode (the packing title is the caller's).
    static QString title(Mode::Kind kind);
    // Greedy word wrap by characters; a word longer than the width stands alone, uncut.
    static QStringList wrap(const QString& text, int width);
    // The next position on the ring of eight cards and no card, one step back (-1) or on (+1).
    static std::optional<qint64> stepPreset(std::optional<qint64> preset, int step);
    // "COSTS 150 OF YOUR 120 POINTS", or "FREE".
    static QString costLine(int cost, qint64 points);
    // The status line for each result of adding a friend.
    static QString addResultText(FriendList::Add result);

    Mode mode;
    VisitDialogActions actions;
    // Closes the window; installed by the window's owner.
    std::function<void()> onClose;
    // True once a reply dialog has sent, or will send, its reply: exactly one goes out.
    bool answered = false;
    QLineEdit* const field;
    std::optional<QString> gift;
    QString prank = QStringLiteral("none");
    std::optional<qint64> preset;
    QString status;
    std::optional<QString> linkCode;
    int friendPage = 0;

    // The view leaves its window (closed or replaced): an unanswered reply sends the plain reply, and
    // the relay's callbacks of this view are cleared.
    void dismissed();
    // The points a pack or reply costs as chosen now.
    int cost() const;

    const QColor green{QColor::fromRgbF(0.36f, 0.77f, 0.42f)};
    const QColor dark{QColor::fromRgbF(0.2f, 0.17f, 0.24f)};
    const QColor warning{QColor::fromRgbF(1, 0.5f, 0.5f)};
    const QColor dateColour{QColor::fromRgbF(0.5f, 0.42f, 0.4f)};

protected:
    void draw(QPainter& painter) override;

private:
    void edited(const QString& text);
    Relay* relay() const;
    void closeNow();

    // Upper-cased pixel text at scale `scale` with its top-left at (x, y).
    static void text(QPainter& p, const QString& s, double x, double y, double scale, const QColor& colour);
    void heading(QPainter& p, const QString& s);
    void subtitle(QPainter& p, const QString& s);
    void button(QPainter& p, const QRectF& r, const QString& label, const QColor& face, const QColor& ink,
                std::function<void()> action);
    void choices(QPainter& p, const std::vector<std::pair<QString, QString>>& pills, const QString& chosen,
                 double y, const std::function<void(const QString&)>& pick);
    void giftRow(QPainter& p, const QString& title, double y);
    void noteBox(QPainter& p, const QString& label);
    void presets(QPainter& p, const QString& label);
    void footer(QPainter& p, qint64 points);

    void drawPack(QPainter& p, qint64 points);
    void drawReply(QPainter& p, qint64 points);
    void drawCards(QPainter& p);
    void drawFriends(QPainter& p);
    void drawFriendList(QPainter& p, Relay& relay);
    void drawLink(QPainter& p);
    void addFriend();
    void clearRelayCallbacks();
};
