#pragma once

#include <QtGlobal>
#include <map>

// Per-letter recolouring of sheet sprites: a sheet letter (one character, emoji included) to a colour
// 0xRRGGBB. Ordered by letter so a cache key built from it is the same whatever order the overrides
// were given in.
using Colours = std::map<char32_t, quint32>;
