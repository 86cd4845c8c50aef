#pragma once

#include <QString>
#include <QStringList>

// The visit dialog's pictures for a folder: pack, reply, friends, link and card, drawn headless in lab
// mode (its own data folder and settings, so the sample postcard never reaches the user's album).
namespace VisitPreview {
// The files written, in order; those that could not be written are left out.
QStringList write(const QString& folder);
} // namespace VisitPreview
