#include "services/FileTrouble.h"

#include <QElapsedTimer>

FileTrouble& FileTrouble::shared() {
    static FileTrouble trouble;
    return trouble;
}

FileTrouble::FileTrouble() {
    clockMs = [] {
        static QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed();
    };
}

void FileTrouble::saveFailed(const QString& words) {
    const qint64 now = clockMs();
    if (lastSaveToast_ && now - *lastSaveToast_ < saveToastGapMs) return;
    lastSaveToast_ = now;
    say({QStringLiteral("COULD NOT SAVE: ") + words});
}

void FileTrouble::nothingKept(const QString& words) {
    if (toldNothingKept_) return;
    toldNothingKept_ = true;
    say({QStringLiteral("NOTHING WILL BE KEPT"), words});
}

void FileTrouble::setToast(std::function<void(const QStringList&)> show) {
    show_ = std::move(show);
    if (!show_) return;
    const QList<QStringList> waiting = std::exchange(waiting_, {});
    for (const QStringList& lines : waiting)
        show_(lines);
}

void FileTrouble::say(const QStringList& lines) {
    if (show_)
        show_(lines);
    else if (!waiting_.contains(lines))
        waiting_ << lines;
}
