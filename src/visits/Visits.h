#pragma once

#include "visits/VisitState.h"
#include "visits/VisitWindow.h"

#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class ZibScene;

// The visit code on the scene: it wires the local network and the relay to the scene, answers the
// door, hosts the guest, sends him visiting and brings him home, and keeps shared progress in step.
// Installed by the application before the scene is first shown; the scene calls up through its
// VisitHooks. Everything runs on the main thread; work left to run later (actions, callbacks of the
// transports) holds `alive_` weakly and does nothing once the visits are gone.
class Visits {
public:
    // `state` and `window` default to the real transports and the stand-in window.
    explicit Visits(ZibScene& scene, std::unique_ptr<VisitState> state = nullptr,
                    std::unique_ptr<VisitWindow> window = nullptr);
    ~Visits();
    Visits(const Visits&) = delete;
    Visits& operator=(const Visits&) = delete;

    ZibScene& scene;
    std::unique_ptr<VisitState> state;
    std::unique_ptr<VisitWindow> window;

    // ---- Visits.cpp: wiring, the two switches, the look, shared progress, presence ----

    // The scene's hooks, set once.
    void install();
    // Once, at the first showing.
    void setUpVisits();
    void setVisitsAllowed(bool on);
    void setOnlineVisits(bool on);
    // The relay's address was changed in the settings: connect to the new one.
    void relayAddressChanged();
    // Connects again after another computer took this pet's identity (USE HERE).
    void useRelayHere();
    // How he looks, for the relay's hello.
    QJsonObject look() const;
    // The owner's and the pet's names as the transports announce them.
    static std::pair<QString, QString> identity();
    // The welcome finished: the local service and the relay announce the new names.
    void welcomed();
    void setUpSync();
    void pushShared();
    void applyShared(const QJsonObject& sharedState);
    // The presence lines: "Pip, level 3" and what he is doing.
    QString presenceDetails() const;
    QString presenceState() const;
    // Sends the last record of a conversation and closes the link once it is out. The link keeps
    // itself until then (its onClosed holds it), so the caller may let go of it at once: a link let go
    // of too early would cut the connection before the record left.
    static void sendLast(const VisitLink::Ptr& link, const VisitMessage& record);
    // Waits before a dropped visit knocks, seconds.
    static double dropWait(bool first) { return first ? 50 : 2; }

    // ---- VisitsDoor.cpp: answering the door ----

    void knocked(VisitLink::Ptr link, const VisitMessage& message, std::optional<QString> code, bool stranger,
                 bool trusted);
    void answerDoor(bool letIn);
    void callerVanished();
    void clearButtons();
    void resetHosting();
    bool visitHover(QPointF p) const;
    bool visitClick(QPointF p);
    // Whether a scene point is on the guest.
    bool guestHit(QPointF p) const;

    // ---- VisitsGuest.cpp: the guest's stay ----

    void tickVisits(double dt);
    QMenu* guestMenu();
    void feedGuest();
    void pintGuest();
    void shootGuest();
    void sendGuestHome();
    void blockGuest();
    void beginGoodbye();
    void sendReply(std::optional<QString> note, std::optional<QString> gift, std::optional<qint64> preset);
    // Drops a gift as things at a scene point: six coins for "coins", else one thing of that kind.
    void dropGift(const QString& key, QPointF at);
    // The guest's chat lines.
    static const QStringList& guestChat();

    // ---- Going visiting and coming home: set by the trip's code ----

    // Every frame, after the doors' pull and the presence: the trip's deadlines.
    std::function<void(double)> tickTrip;

protected:
    // Runs `step` after `seconds` of scene time unless the visits are gone by then.
    void later(double seconds, std::function<void()> step);
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

private:
    // Already answering a knock, hosting, or on the way out.
    bool busy() const;
    void placeDoor(const VisitMessage& record);
    void letGuestIn();
    void deliver();
    void prank();
    void nickStep();
    void showerStep(double t);
    void shotByGuest(const QString& pet, double d);
    void treatGuest(qint64 price, const QString& event, const QString& word, const QString& line);
};
