#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Trouble with the stored files that the user must hear of, as a toast on his screen and not only in
// the log: a save that failed (at most once an hour, however many saves fail), and folders where
// nothing can be kept at all (once). What comes up before anything can show a toast waits for it.
// Main thread only.
class FileTrouble {
public:
    static constexpr qint64 saveToastGapMs = qint64{3600} * 1000;

    // The process-wide one, which the stores report to.
    static FileTrouble& shared();
    FileTrouble();

    // A save failed; `words` is the reason in a few words ("DISK FULL").
    void saveFailed(const QString& words);
    // There is no folder to keep anything in; `words` says why ("HOME IS NOT SET").
    void nothingKept(const QString& words);

    // Shows a toast of one to three lines; set by the owner of the screen, cleared (empty) when it
    // goes. Set, it shows at once what was waiting.
    void setToast(std::function<void(const QStringList&)> show);

    // Milliseconds on a clock that never goes back; tests replace it.
    std::function<qint64()> clockMs;

private:
    void say(const QStringList& lines);

    std::function<void(const QStringList&)> show_;
    QList<QStringList> waiting_;
    std::optional<qint64> lastSaveToast_;
    bool toldNothingKept_ = false;
};
