#pragma once

#include <QString>
#include <QStringList>

// The welcome's seven pages as pictures, welcome0.png to welcome6.png in a folder, all of a lab scene in
// lab mode (its own data folder and settings, never the user's).
namespace WelcomePreview {
// The files written, in order; those that could not be written are left out.
QStringList write(const QString& folder);
} // namespace WelcomePreview
