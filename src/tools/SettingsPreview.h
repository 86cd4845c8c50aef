#pragma once

#include <QString>
#include <memory>

class ZibScene;

// The settings window's page as a picture, drawn off screen.
namespace SettingsPreview {
// The page of `scene` written as PNG to `path`; false, with one log line, when it cannot be written.
// `version` is as "0.1.0 (0)". Sounds are never played.
bool render(const std::shared_ptr<ZibScene>& scene, const QString& version, const QString& path);
// The page of a fresh 800 x 600 scene that is never shown, in lab mode: its settings and data are a
// throw-away store, never the user's.
bool write(const QString& path, const QString& version);
} // namespace SettingsPreview
