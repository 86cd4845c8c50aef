#pragma once

#include "ui/PixelView.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLineEdit;
class Sound;
class ZibScene;

// The settings window's content: every setting of the program as one page of rows in two columns,
// each a label and one control. Nothing is kept between passes: each pass builds the rows from the
// live scene, services and settings, so changes made elsewhere (the menu panel's switches) show at
// the next redraw.
class SettingsPage : public ui::PixelView {
    Q_OBJECT
public:
    static constexpr int width = 900;
    static constexpr int height = 836;
    // How long the points reset stays armed after its first press, seconds.
    static constexpr double armedSeconds = 5;

    // What a row shows on its right.
    struct Control {
        enum class Kind { toggle, choice, steps, button, done };
        Kind kind = Kind::done;
        bool on = false;     // toggle
        QStringList options; // choice: one labelled box each
        int count = 0;       // steps: the number of boxes
        int lit = 0;         // choice: the lit box; steps: how many are lit
        QString text;        // button label, or the status word of done (empty: nothing)

        static Control toggle(bool on) { return {Kind::toggle, on, {}, 0, 0, {}}; }
        static Control choice(QStringList options, int lit) {
            return {Kind::choice, false, std::move(options), 0, lit, {}};
        }
        static Control steps(int count, int lit) { return {Kind::steps, false, {}, count, lit, {}}; }
        static Control button(QString text) { return {Kind::button, false, {}, 0, 0, std::move(text)}; }
        static Control done(QString text) { return {Kind::done, false, {}, 0, 0, std::move(text)}; }
    };
    struct Row {
        QString title;
        Control control;
        std::function<void(int piece)> act; // the clicked box's index; 0 for switches and buttons
        bool field = false;                 // the relay address field stands over its right part
    };
    struct Section {
        QString heading;
        std::vector<Row> rows;
    };
    using Column = std::vector<Section>;

    // The green of lit switches and status words, and the face of unlit boxes.
    static QColor green();
    static QColor dark();

    explicit SettingsPage(QWidget* parent = nullptr);

    // The page for the current state: two columns of sections; empty without a scene.
    std::array<Column, 2> columns();

    // "VERSION 1.4 BUILD 12" from "1.4 (12)".
    static QString versionLabel(const QString& version);

    // The points reset is armed by its first press until the second or for armedSeconds; process-wide,
    // so it outlives the window. Times are seconds of `clock`.
    static bool armed();
    static void disarm();
    static inline std::function<double()> clock; // monotonic seconds; unset: the process's own

    // Set by the owner. Unset hooks leave the live side alone and only store the setting.
    QString version;                            // as "0.1.0 (0)"
    std::function<void(bool)> setVisitsAllowed; // local-network visits on or off
    std::function<void(bool)> setOnlineVisits;  // visits through the relay on or off
    std::function<void()> openDoorChanged;      // tells the relay the new open-door state
    std::function<bool()> discordSetUp;         // whether a Discord application id is configured
    std::function<void()> stopDiscord;          // clears the shown presence at once
    std::function<void()> showWelcome;          // the welcome pages again
    std::function<Sound&()> sound;              // unset: Sound::shared()
    std::function<void(const QUrl&)> openUrl;   // unset: the desktop's default application
    std::function<void()> relayAddressChanged;  // connects the relay to the address now stored

    // The relay server's address as the user types it; stored when Enter is pressed and it is usable
    // (wss://, or ws:// to this computer, or a bare host for wss), with a line under it that says how
    // the text stands.
    QLineEdit* const relayField;
    QString relayNote;

protected:
    void draw(QPainter& painter) override;

private:
    void control(QPainter& p, const Row& row, const QRectF& r);
    void drawRelayField(QPainter& p, const QRectF& row);
    void relayEdited(const QString& text);
    void relayEntered();
    Sound& soundPlayer();
    void openLog();

    static inline std::optional<double> armedAt_;
    // Typed and not stored yet: the field keeps the text instead of showing the setting.
    bool relayTyped_ = false;
};
