#pragma once

#include "kit/Action.h"
#include "scene/ZibScene.h"
#include "visits/VisitLink.h"

#include <memory>
#include <vector>

// A friend's install that answers a knock on the scene's own clock, as the lab's pretend friend does:
// let in after 2 s, the farewell 6 s later. Records go through the same cleaning as received ones, and
// nothing is delivered once the link is closed. What the traveller sends is kept in `sent`.
struct PretendHost {
    std::vector<VisitMessage> sent;
    int closes = 0;
    VisitLink::Ptr link;
    double answerAfter = 2;
    double replyAfter = 6;
    std::optional<VisitMessage> answer = defaultAnswer();
    std::optional<VisitMessage> reply = defaultReply();

    static VisitMessage defaultAnswer() {
        VisitMessage m;
        m.kind = "answer";
        m.owner = "Sam";
        m.pet = "Gerald";
        m.accepted = true;
        return m;
    }
    static VisitMessage defaultReply() {
        VisitMessage m;
        m.kind = "home";
        m.note = "He was no trouble. Ate everything. Come again.";
        m.gift = "biscuit";
        m.events = QStringList{"fed", "pint"};
        return m;
    }

    VisitLink::Ptr open(ZibScene& scene) {
        link = VisitLink::overClosures([this](const VisitMessage& m) { sent.push_back(m); },
                                       [this] { ++closes; });
        std::weak_ptr<VisitLink> weak = link;
        auto deliver = [weak](const std::optional<VisitMessage>& m) {
            return kit::Action::run([weak, m] {
                auto l = weak.lock();
                if (m && l && !l->closed() && l->onMessage) l->onMessage(m->cleaned());
            });
        };
        scene.run(kit::Action::sequence({kit::Action::wait(answerAfter), deliver(answer),
                                         kit::Action::wait(replyAfter), deliver(reply)}));
        return link;
    }
};
