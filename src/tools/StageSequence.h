#pragma once

#include "scene/Stage.h"
#include "visits/VisitLink.h"
#include "visits/VisitMessage.h"

#include <QString>
#include <functional>
#include <optional>

class ZibScene;

// The stage sequence: PEMMET_STAGE ("x,doorX,lift,pianoAt,knockAt") turns a normal run into a
// repeatable scene for screen recordings. He is put on the first display, a piano falls on him, a
// visitor from the developer knocks through a black hole, and he says a line; each step writes
// "STAGE <step> <unix seconds>" to standard error so a recording can be cut to the marks.
namespace Stage {

struct Numbers {
    double spot;    // his x from the first display's left edge, points
    double doorX;   // the door's x from that edge, points
    double lift;    // the door's height above the floor, points
    double pianoAt; // seconds after the start
    double knockAt; // seconds after the start
};

// Exactly five numbers separated by commas (empty pieces and pieces that are not numbers dropped), or
// nothing.
std::optional<Numbers> parse(const QString& value);

// The developer visitor's knock record.
VisitMessage knockRecord();

// Hands a trusted knock (not from a friend code, not a stranger) and its link to the host side.
using Knock = std::function<void(const VisitMessage& record, const VisitLink::Ptr& link)>;

// Where the marks and the warning go; standard error unless replaced.
inline std::function<void(const QString& line)> write;

// Reads PEMMET_STAGE and, with five numbers, starts the sequence on the scene's clock. Without the
// variable it does nothing; with anything else it writes one warning line and changes nothing.
void begin(ZibScene& scene, const Knock& knock);

} // namespace Stage
