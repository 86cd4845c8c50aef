#pragma once

#include "desk/KeyboardLayout.h"
#include "services/Stats.h"

#include <QString>
#include <QStringList>

// The statistics window as a picture, over fixed sample figures and a sample sticker board in lab mode
// (its own data folder and settings, never the user's): the same picture on every run.
namespace StatsPreview {

// The sample totals: a busy day of typing with a few favourite keys and four applications.
DayStats sampleData(desk::KeyboardKind keyboard);
// The stickers the sample board shows as earned.
const QStringList& sampleStickers();

// Writes the picture to `path`, the sticker board instead of the statistics when `stickers`, on the
// keyboard layout of this desktop. False when it could not be written.
bool write(const QString& path, bool stickers);
bool write(const QString& path, bool stickers, desk::KeyboardKind keyboard, const desk::Keycaps& caps = {});

} // namespace StatsPreview
