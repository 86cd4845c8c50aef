#pragma once

#include <QString>

// Keeps one running pet per data folder, whichever session or machine starts him: a lock file beside
// the stored files ("Pemmet.lock"), locked for the life of this object and naming its holder. The lock
// is the kernel's (or the file server's) and ends with the process that holds it, however it ends, so
// a lock file left behind holds nothing and is simply taken over.
class DataLock {
public:
    enum class Outcome {
        held,        // this process holds the folder now
        taken,       // another live copy holds it: holder() names it
        unavailable, // no lock can be had (no folder, no locking on its file system): nothing stops him
    };

    static constexpr const char* fileName = "Pemmet.lock";

    explicit DataLock(QString folder);
    ~DataLock();
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

    Outcome acquire();
    // "process 4242 on kitchen-pc" for a lock another copy holds; empty when it does not say.
    QString holder() const { return holder_; }
    // Why no lock could be had, for the log.
    QString problem() const { return problem_; }
    QString folder() const { return folder_; }
    QString path() const;

private:
    QString folder_;
    int fd_ = -1;
    QString holder_, problem_;
};
