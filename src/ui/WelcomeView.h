#pragma once

#include "ui/PixelView.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class QColorDialog;
class QLineEdit;

// The seven pages that walk a new user through him: names, colour, what he may watch, whether the
// language model answers, everyday choices and a few tips. Whatever is entered is stored at once, so
// closing early loses nothing. Painted whole on each pass; the two name fields are the only widgets.
class WelcomeView : public ui::PixelView {
    Q_OBJECT
public:
    static constexpr int width = 760;
    static constexpr int height = 500;
    static constexpr int lastStep = 6;

    // Whether the language model answered the welcome's hello.
    enum class BrainState { ready, unknown, checking, missing };

    static const std::array<const char*, 7>& titles();
    // None first: his standard colour.
    static const std::array<std::optional<quint32>, 8>& swatches();
    static const QStringList& tips();
    // Seconds between remarks for QUIET, NORMAL and GOBBY.
    static constexpr std::array<double, 3> chatGaps{240, 75, 10};
    static const QString& brainQuestion();

    explicit WelcomeView(QWidget* parent = nullptr);
    ~WelcomeView() override;

    // Set by the owner.
    std::function<void()> onFinish;                       // closes the window
    std::function<void()> relaunch;                       // starts this program afresh and quits
    std::function<void(bool)> setOnlineVisits;            // default: only stores the choice
    std::function<bool()> keysHeard;                      // whether per-key counting is hooked up
    std::function<QColorDialog&()> colourDialog = shared; // the one colour dialog

    int step() const { return step_; }
    BrainState brainState() const { return brainState_; }
    QString brainLine() const { return brainLine_; }
    bool askedForKeys() const { return askedForKeys_; }
    QLineEdit& userField() const { return *userField_; }
    QLineEdit& petField() const { return *petField_; }

    // Saves the names and shows the page (limited to 0..6) with its field; page 4 asks the model.
    void go(int page);
    // Shows the page as it stands, without saving or asking anything (for pictures).
    void setStep(int page);
    void setBrainState(BrainState state, const QString& line = QString());
    // "userName" trimmed of blanks and tabs; "petName" the same, or "Pemmet" when that leaves nothing.
    void save();
    void checkBrain();
    // Stores the colour ("bodyColour"; none removes it) and dresses him again.
    void choose(std::optional<quint32> colour);
    void colourPicked(const QColor& colour);
    void finish();
    // REOPEN ME: remembers this page and starts the program again.
    void reopen();

    // Lines of at most `width` characters; a longer word stands alone.
    static QStringList wrap(const QString& text, int width);
    static QString trimBlanks(const QString& text);

    // The process-wide colour dialog, made on first use.
    static QColorDialog& shared();
    // Closes the shared colour dialog when it exists.
    static void closeColourDialog();

    // The page as a fresh view shows it (the model counted as missing on page 4), written as PNG.
    static bool writePreview(const std::weak_ptr<ZibScene>& scene, int page, const QString& path);

    const QColor green{QColor::fromRgbF(0.36f, 0.77f, 0.42f)};
    const QColor dark{QColor::fromRgbF(0.2f, 0.17f, 0.24f)};
    const QColor frame{QColor::fromRgbF(0.2f, 0.16f, 0.23f)};

protected:
    void draw(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Draws wrapped, upper-cased lines at scale 2, 18 points apart; the y below them + 8.
    double para(QPainter& p, const QString& text, double x, double y, const QColor& colour, int width = 46);
    void button(QPainter& p, const QRectF& r, const QString& label, const QColor& face, const QColor& ink,
                std::function<void()> action);
    void showField();

    void drawHello(QPainter& p);
    void drawYourName(QPainter& p);
    void drawMe(QPainter& p);
    void drawSee(QPainter& p);
    void drawBrain(QPainter& p);
    void drawChoices(QPainter& p, ZibScene& scene);
    void drawTips(QPainter& p);

    int step_ = 0;
    BrainState brainState_ = BrainState::unknown;
    QString brainLine_;
    bool askedForKeys_ = false;
    QLineEdit* userField_ = nullptr;
    QLineEdit* petField_ = nullptr;
};
