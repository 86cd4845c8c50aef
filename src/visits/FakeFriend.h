#pragma once

#include "visits/VisitMessage.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class VisitLink;

// The practice friend: a headless stand-in for a second computer, Sam's pet Gerald, started with
// "--fake-friend". On the local network it lets every visitor in after 3 s and sends him home 24 s
// after his knock; with "--knock" it also knocks once at the first nearby pet that is not a practice
// friend. It draws nothing: every step is one line on standard output.
namespace FakeFriend {

constexpr int answerAfterMs = 3000;
constexpr int homeAfterMs = 24000;
constexpr int lookEveryMs = 2000;
// Ids of practice friends start with this; they never knock at each other.
inline const QString idPrefix = QStringLiteral("practice-");

// The knock record Gerald carries when he visits.
VisitMessage visitorCard();
// What the host sends 3 s after a knock.
VisitMessage answerRecord();
// What the host sends 24 s after a knock: a note for a friend, the last canned card for a stranger.
VisitMessage homeRecord(bool stranger);

// "knock from Sam's Gerald: note=... preset=- gift=pint prank=snowball"
QString knockLine(const VisitMessage& knock);
// "answer: accepted=true events=[] note=- preset=- gift=- from=Sam's Gerald"
QString reportLine(const VisitMessage& message);

// The steps both halves take, on the local network and through the relay.
// One line on standard output, at once.
void print(const QString& line);
// Hosts the visitor knocking on `link`: prints the knock, lets him in after 3 s and sends him home 24 s
// after the knock. The link is kept in `links` for the life of the process.
void host(std::vector<std::shared_ptr<VisitLink>>& links, const std::shared_ptr<VisitLink>& link,
          const VisitMessage& knock, bool stranger);
// Prints every record the host sends on `link`, and when the line closes.
void report(std::vector<std::shared_ptr<VisitLink>>& links, const std::shared_ptr<VisitLink>& link);

// Runs the friend in the current application's event loop until the process is killed. `args` are
// the program's arguments. Returns only if the loop ends, or at once with 1 when asked for what this
// build cannot do.
int run(bool knock, const QStringList& args);
// The same friend through the relay ("--online"): "--as", "--owner", "--pet", "--shut",
// "--knock-random" and "--knock-code" shape it. Never returns while the loop runs.
int runOnline(const QStringList& args);

} // namespace FakeFriend
