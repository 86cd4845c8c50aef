#pragma once

namespace desk {

// Whether the login manager reports this session locked (its LockedHint), or else whether the
// desktop's screen saver is active. False when neither answers.
bool sessionLocked();

} // namespace desk
