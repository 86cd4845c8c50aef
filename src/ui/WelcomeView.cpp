#include "ui/WelcomeView.h"

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "scene/ZibScene.h"
#include "services/Brain.h"
#include "services/Settings.h"
#include "services/Stats.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

const std::array<const char*, 7>& WelcomeView::titles() {
    static const std::array<const char*, 7> list = {
        "HELLO", "YOUR NAME", "ME", "WHAT I CAN SEE", "MY BRAIN", "HOW MUCH OF ME", "THE BASICS"};
    return list;
}

const std::array<std::optional<quint32>, 8>& WelcomeView::swatches() {
    static const std::array<std::optional<quint32>, 8> list = {std::nullopt, 0xFF6B81, 0xFFD24D, 0x6FD08A,
                                                               0x4FD1C5,     0x6FB3F2, 0xA78BFA, 0xB9BCC8};
    return list;
}

const QStringList& WelcomeView::tips() {
    static const QStringList list = {
        QStringLiteral("Pick me up and throw me. I'll complain, but I can take it."),
        QStringLiteral("Right-click me for the shop."),
        QStringLiteral("Find my icon in your panel's tray for settings, stats and stickers."),
        QStringLiteral("Type to earn points. Type fast and it rains coins."),
    };
    return list;
}

const QString& WelcomeView::brainQuestion() {
    static const QString text =
        QStringLiteral("Someone is setting you up for the first time. Say a quick hello.");
    return text;
}

namespace {

QLineEdit* makeField(QWidget* parent, const QString& text, const QString& placeholder, const QRect& at) {
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    field->setGeometry(at);
    field->setFrame(false);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    font.setPixelSize(18);
    field->setFont(font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, PixelDraw::cream());
    palette.setColor(QPalette::Base, PixelDraw::ink());
    palette.setColor(QPalette::PlaceholderText, PixelDraw::muted());
    field->setPalette(palette);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->hide();
    return field;
}

} // namespace

WelcomeView::WelcomeView(QWidget* parent)
    : PixelView(QSize(width, height), parent) {
    needsScene = false; // pages that need him lose only that part without him
    setOnlineVisits = [](bool on) { Settings::onlineVisits.set(on); };
    keysHeard = [] {
        Stats::shared().startListening();
        return Stats::shared().listening();
    };
    userField_ =
        makeField(this, Settings::userName.value(), QStringLiteral("your name"), QRect(48, 190, 330, 28));
    petField_ = makeField(this, Settings::petName.value(), QStringLiteral("Pemmet"), QRect(48, 150, 330, 28));
    for (QLineEdit* field : {userField_, petField_})
        connect(field, &QLineEdit::textEdited, this, [this] { save(); });
    go(0);
}

WelcomeView::~WelcomeView() = default;

void WelcomeView::go(int page) {
    save();
    step_ = std::clamp(page, 0, lastStep);
    showField();
    if (step_ == 4) checkBrain();
    if (step_ != 2) closeColourDialog();
    update();
}

void WelcomeView::setStep(int page) {
    step_ = std::clamp(page, 0, lastStep);
    showField();
    update();
}

void WelcomeView::showField() {
    userField_->setVisible(step_ == 1);
    petField_->setVisible(step_ == 2);
    if (step_ == 1)
        userField_->setFocus();
    else if (step_ == 2)
        petField_->setFocus();
}

void WelcomeView::setBrainState(BrainState state, const QString& line) {
    brainState_ = state;
    brainLine_ = state == BrainState::ready ? line : QString();
    update();
}

QString WelcomeView::trimBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

void WelcomeView::save() {
    const QString pet = trimBlanks(petField_->text());
    Defaults::shared().set({Settings::userName(trimBlanks(userField_->text())),
                            Settings::petName(pet.isEmpty() ? QStringLiteral("Pemmet") : pet)});
}

void WelcomeView::checkBrain() {
    const std::shared_ptr<ZibScene> scene = this->scene();
    if (!scene || !scene->brain || brainState_ == BrainState::checking) return;
    setBrainState(BrainState::checking);
    scene->brain->ask(brainQuestion(), [view = QPointer<WelcomeView>(this)](std::optional<QString> line) {
        if (!view) return;
        if (line)
            view->setBrainState(BrainState::ready, *line);
        else
            view->setBrainState(BrainState::missing);
    });
    update();
}

void WelcomeView::choose(std::optional<quint32> colour) {
    if (colour)
        Settings::bodyColour.set(qint64(*colour));
    else
        Defaults::shared().remove(Settings::bodyColour.name());
    if (const auto scene = this->scene()) scene->applyWardrobe();
    update();
}

void WelcomeView::colourPicked(const QColor& colour) {
    if (!colour.isValid()) return;
    const QColor rgb = colour.toRgb();
    if (!rgb.isValid()) return;
    const auto byte = [](float f) { return qint64(std::clamp(f, 0.0f, 1.0f) * 255); };
    Settings::bodyColour.set(byte(rgb.redF()) << 16 | byte(rgb.greenF()) << 8 | byte(rgb.blueF()));
    if (const auto scene = this->scene()) scene->applyWardrobe();
    update();
}

void WelcomeView::finish() {
    save();
    Settings::welcomed.set(true);
    if (const auto scene = this->scene()) scene->welcomed();
    if (onFinish) onFinish();
}

void WelcomeView::reopen() {
    Settings::resumeWelcome.set(step_);
    if (relaunch) relaunch();
}

namespace {
QPointer<QColorDialog> dialog; // made on first use; lives until the process ends
} // namespace

QColorDialog& WelcomeView::shared() {
    if (!dialog) {
        dialog = new QColorDialog();
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setWindowTitle(QStringLiteral("His colour"));
    }
    return *dialog;
}

void WelcomeView::closeColourDialog() {
    if (dialog) dialog->close();
}

QStringList WelcomeView::wrap(const QString& text, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

double WelcomeView::para(QPainter& p, const QString& text, double x, double y, const QColor& colour,
                         int width) {
    const QStringList lines = wrap(text, width);
    for (qsizetype i = 0; i < lines.size(); ++i)
        PixelFont::draw(p, lines[i].toUpper(), x, y + 18 * double(i), 2, colour);
    return y + 18 * double(lines.size()) + 8;
}

void WelcomeView::button(QPainter& p, const QRectF& r, const QString& label, const QColor& face,
                         const QColor& ink, std::function<void()> action) {
    block(p, r, face);
    PixelFont::centred(p, label, r, r.center().y() - 5, 2, ink);
    addHit(r, std::move(action));
}

void WelcomeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (step_ == 1)
            userField_->setFocus();
        else if (step_ == 2)
            petField_->setFocus();
        else if (QWidget* focused = focusWidget())
            focused->clearFocus(); // ends editing
    }
    PixelView::mousePressEvent(event);
}

void WelcomeView::draw(QPainter& p) {
    p.fillRect(rect(), PixelDraw::backdrop());
    PixelDraw::block(p, QRectF(500, 60, 224, 250), frame, PixelDraw::backdrop(), 1);
    PixelDraw::pemmet(p, QPointF(528, 96), 7, step_ != 3);
    PixelFont::draw(p, QString::fromLatin1(titles()[size_t(step_)]), 48, 44, 4, PixelDraw::gold());

    switch (step_) {
    case 0:
        drawHello(p);
        break;
    case 1:
        drawYourName(p);
        break;
    case 2:
        drawMe(p);
        break;
    case 3:
        drawSee(p);
        break;
    case 4:
        drawBrain(p);
        break;
    case 5:
        if (const auto scene = this->scene()) drawChoices(p, *scene);
        break;
    default:
        drawTips(p);
        break;
    }

    for (int i = 0; i <= lastStep; ++i)
        p.fillRect(QRectF(48 + 16 * i, 456, 9, 9), i == step_ ? PixelDraw::gold() : PixelDraw::panel());
    if (step_ > 0) {
        const int back = step_ - 1;
        button(p, QRectF(520, 442, 92, 34), QStringLiteral("BACK"), dark, PixelDraw::muted(),
               [this, back] { go(back); });
    }
    if (step_ < lastStep) {
        const int next = step_ + 1;
        button(p, QRectF(624, 442, 100, 34), QStringLiteral("NEXT"), PixelDraw::gold(), PixelDraw::ink(),
               [this, next] { go(next); });
    } else {
        button(p, QRectF(624, 442, 100, 34), QStringLiteral("DONE"), green, PixelDraw::ink(),
               [this] { finish(); });
    }
}

bool WelcomeView::writePreview(const std::weak_ptr<ZibScene>& scene, int page, const QString& path) {
    WelcomeView view;
    view.setScene(scene);
    view.setStep(page);
    if (view.step() == 4) view.setBrainState(BrainState::missing);
    return view.savePng(path);
}
