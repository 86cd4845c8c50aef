#pragma once

#include <QString>
#include <QStringList>

// The menu panel's pictures for a folder: menu-him, menu-shop and menu-visit, wear-<slot> for every
// wardrobe slot, and settings for the settings window, all of a lab scene in lab mode (its own data
// folder and settings, never the user's).
namespace MenuPreview {
// The files written, in order; those that could not be written are left out.
// `version` is the footer's, as "0.1.0 (0)".
QStringList write(const QString& folder, const QString& version);
} // namespace MenuPreview
