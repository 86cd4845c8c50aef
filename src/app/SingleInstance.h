#pragma once

#include <QString>
#include <memory>

class QLockFile;

// Keeps one running pet per user session: a lock file in the session's runtime folder, held for the life
// of this object. A lock left behind by a copy that has died is taken over.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // $XDG_RUNTIME_DIR/Pemmet.lock; without that folder, one per user in the temporary folder.
    static QString lockPath();
    // True when this process now holds the lock; false while another live copy holds it after waiting
    // up to `waitMs` for it to end.
    bool acquire(int waitMs = 0);

private:
    std::unique_ptr<QLockFile> lock_;
};
