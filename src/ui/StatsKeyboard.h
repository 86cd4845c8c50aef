#pragma once

#include "desk/KeyboardLayout.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <vector>

// The statistics window's keyboard: six rows of keys by the virtual key codes the key tap records, the
// names of the keys for the list of most pressed keys, and the heat colours.
namespace StatsKeyboard {

// The up and down arrows share one column: a key with this code stands for the pair.
constexpr int arrowPairCode = -2;

struct Key {
    int code;
    QString label;
    double units; // width in key units; every row adds up to 14.5
};
using Rows = std::vector<std::vector<Key>>;

// The rows for a physical layout. The keys whose caps differ between layouts show what `caps` says
// when the pixel font can draw it, else a PC keyboard's cap: "`" left of 1, a backslash on the other two.
Rows rows(desk::KeyboardKind kind, const desk::Keycaps& caps = {});
// Key names by code: the arrows by word, then the first label of each code in the rows, and Return and
// both Shift keys by their full names.
QMap<int, QString> names(const Rows& rows);

// How hot a key with `count` presses is when the most pressed has `most` (at least 1): 0 for none,
// else the square root of count / most, and never below 0.1.
double level(qint64 count, qint64 most);
// The colour of level x: four stops (cold, blue, amber, red) mixed linearly.
QColor heat(double x);

// A key's width in points from its width in units: 51 a unit and the 3-point gaps it spans.
int keyWidth(double units);

} // namespace StatsKeyboard
