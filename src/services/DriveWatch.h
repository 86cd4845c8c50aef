#pragma once

#include <QString>
#include <functional>

// A file system as the mount table lists it.
struct MountEntry {
    QString mountPoint;
    QString source; // the device, e.g. "/dev/sdb1"; whatever the kernel says for others
    QString fsType;
};

// File systems mounted after the watch started, on the main thread. The plain class reports nothing by
// itself; the real one subclasses it.
class DriveWatch {
public:
    virtual ~DriveWatch() = default;
    std::function<void(const MountEntry&)> onMount;
};
