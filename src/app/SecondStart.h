#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// A second start of the program while he runs: instead of only ending, it asks the running copy
// (through a local socket in the session's runtime folder, reachable by this user only) to open his
// menu panel beside the pointer, so a desktop whose tray is missing still reaches his menu and Quit.
class SecondStart : public QObject {
    Q_OBJECT
public:
    // The running copy's side: listens until destroyed; `onMenu` runs for each ask.
    explicit SecondStart(std::function<void()> onMenu);
    ~SecondStart() override;
    bool listening() const;

    // The second copy's side: asks the running one to open the menu; true when it answered.
    static bool askForMenu(int waitMs = 3000);

    // $XDG_RUNTIME_DIR/Pemmet.socket; without that folder, one per user in the temporary folder.
    static QString socketPath();

    static constexpr char request[] = "menu\n";
    static constexpr char answer[] = "ok\n";

private:
    std::function<void()> onMenu_;
    std::unique_ptr<QLocalServer> server_;
};
