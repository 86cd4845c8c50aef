#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace desk {

// Turns SIGTERM, SIGINT and SIGHUP into a normal quit on the main thread, so that everything hung on
// the application's aboutToQuit (saving) runs. One at a time; the old handlers come back when it goes.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // False when the handlers could not be installed (another instance holds them).
    bool isInstalled() const { return installed_; }

    // Called on the main thread with the signal that arrived. Default: QCoreApplication::quit().
    std::function<void(int signal)> onQuit;

private:
    void drain();

    bool installed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace desk
