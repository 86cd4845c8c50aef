#pragma once

#include "services/DriveWatch.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class QSocketNotifier;

// New mounts from the kernel's mount table of this process: the table wakes the event loop when it
// changes, and every mount point that was not there before is reported.
class MountinfoDriveWatch : public QObject, public DriveWatch {
    Q_OBJECT
public:
    explicit MountinfoDriveWatch(QString table = QStringLiteral("/proc/self/mountinfo"));
    ~MountinfoDriveWatch() override;

    // The entries of a mountinfo text; malformed lines are skipped.
    static std::vector<MountEntry> parse(const QByteArray& text);

private:
    void changed();
    std::vector<MountEntry> readTable() const;

    QString table_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QSet<QString> known_; // mount point and source of every mount seen
};
