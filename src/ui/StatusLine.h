#pragma once

#include "ui/VisitFacts.h"

#include <QString>

class ZibScene;

// The panel header's one line on what he is up to; the first rule that holds wins.
namespace StatusLine {
QString of(const ZibScene& scene, const VisitFacts& visits);
}
