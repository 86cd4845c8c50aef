#pragma once

#include <QByteArray>
#include <QString>

// Which Qt platform the program starts on. The pet, the lab and the bench need X11: in a Wayland
// session they run through XWayland (Qt would otherwise pick its Wayland platform, where the overlay
// gets no X connection and shows nothing). Switches that only draw pictures need no screen at all and
// fall back to the offscreen platform when no X server answers.
namespace DisplayChoice {

// What the environment says, and whether an X server answers on DISPLAY.
struct Session {
    QByteArray platform;       // QT_QPA_PLATFORM
    QByteArray display;        // DISPLAY
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    bool xAnswers = false;

    // This process's environment; the X server is asked only when DISPLAY is set.
    static Session current();
};

// For a switch that draws pictures: "xcb" when an X server answers, "offscreen" when none does, or
// nothing to keep a platform other than X11 chosen in QT_QPA_PLATFORM.
QByteArray forPictures(const Session& session);

struct Screen {
    QByteArray platform; // to start on; empty: keep the one chosen in QT_QPA_PLATFORM
    QString refusal;     // when not empty, it cannot start: the one line to say
};
// For `who` ("Pemmet", "The lab", ...), which shows windows: X11 whenever DISPLAY answers, whatever
// the session (a choice of Wayland in QT_QPA_PLATFORM included); another platform chosen on purpose
// (offscreen, vnc, ...) is kept; otherwise the line saying why it cannot start.
Screen forScreen(const Session& session, const QString& who);

// QT_QPA_PLATFORM set to a platform (left alone when that is empty) while the application object is
// made; restore() puts the user's value back, so programs started later (a file manager, a fresh copy
// of the pet) choose for themselves.
class PlatformOverride {
public:
    explicit PlatformOverride(const QByteArray& platform);
    ~PlatformOverride();
    PlatformOverride(const PlatformOverride&) = delete;
    PlatformOverride& operator=(const PlatformOverride&) = delete;
    void restore();

private:
    bool active_ = false;
    bool wasSet_ = false;
    QByteArray was_;
};

} // namespace DisplayChoice
