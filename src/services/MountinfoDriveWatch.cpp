#include "services/MountinfoDriveWatch.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMounts, "pemmet.sensors.drives")

namespace {

// The table writes blanks, tabs, newlines and backslashes in paths as octal escapes ("\040").
QString unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int byte = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && byte < 256) {
                out += char(byte);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QString::fromUtf8(out);
}

QString key(const MountEntry& e) {
    return e.mountPoint + QLatin1Char('\n') + e.source;
}

} // namespace

MountinfoDriveWatch::MountinfoDriveWatch(QString table)
    : table_(std::move(table)) {
    for (const MountEntry& e : readTable())
        known_.insert(key(e));
    fd_ = ::open(QFile::encodeName(table_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        qCInfo(lcMounts) << "cannot watch the mount table" << table_ << "; new drives go unnoticed";
        return;
    }
    // A change of the table shows as an exceptional condition on it.
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { changed(); });
}

MountinfoDriveWatch::~MountinfoDriveWatch() {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

std::vector<MountEntry> MountinfoDriveWatch::readTable() const {
    QFile f(table_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return parse(f.readAll());
}

void MountinfoDriveWatch::changed() {
    QSet<QString> now;
    std::vector<MountEntry> fresh;
    for (const MountEntry& e : readTable()) {
        const QString k = key(e);
        now.insert(k);
        if (!known_.contains(k)) fresh.push_back(e);
    }
    known_ = now; // a drive taken out and plugged in again counts again
    for (const MountEntry& e : fresh)
        if (onMount) onMount(e);
}

std::vector<MountEntry> MountinfoDriveWatch::parse(const QByteArray& text) {
    std::vector<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 6 || dash < 6 || dash + 2 >= fields.size()) continue;
        entries.push_back({unescape(fields[4]), unescape(fields[dash + 2]), unescape(fields[dash + 1])});
    }
    return entries;
}
