// The bodies of the welcome's seven pages.

#include "ui/WelcomeView.h"

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "scene/ZibScene.h"
#include "services/Discord.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "services/Sound.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QPainter>

void WelcomeView::drawHello(QPainter& p) {
    const QString pet = Settings::petName.stored().value_or(QStringLiteral("Pemmet"));
    double y = para(p, QStringLiteral("I'm ") + pet + QStringLiteral("."), 48, 96, PixelDraw::cream());
    y = para(
        p,
        QStringLiteral("I live on your screen. I walk about, climb on your windows, keep myself busy, and "
                       "have opinions about what you're up to."),
        48, y, PixelDraw::cream());
    y = para(
        p,
        QStringLiteral("You earn points by typing, and spend them on things for me. Or on things to drop "
                       "on me."),
        48, y, PixelDraw::cream());
    para(p,
         QStringLiteral(
             "Everything I know stays on this computer, and my brain runs here too. With visits on, "
             "your network sees your name and mine; with internet visits on, the relay does too."),
         48, y, PixelDraw::muted());
}

void WelcomeView::drawYourName(QPainter& p) {
    para(p, QStringLiteral("What do I call you?"), 48, 96, PixelDraw::cream());
    PixelDraw::block(p, QRectF(userField().geometry()).adjusted(-10, -8, 10, 8), PixelDraw::ink(),
                     PixelDraw::backdrop(), 1);
    para(p, QStringLiteral("Only so I can say it now and then. Leave it empty if you'd rather I didn't."), 48,
         250, PixelDraw::muted());
}

void WelcomeView::drawMe(QPainter& p) {
    para(p, QStringLiteral("And what do you call me?"), 48, 96, PixelDraw::cream());
    PixelDraw::block(p, QRectF(petField().geometry()).adjusted(-10, -8, 10, 8), PixelDraw::ink(),
                     PixelDraw::backdrop(), 1);
    para(p, QStringLiteral("What colour am I?"), 48, 206, PixelDraw::cream());
    const std::optional<qint64> stored = Settings::bodyColour.stored();
    for (size_t i = 0; i < swatches().size(); ++i) {
        const std::optional<quint32> colour = swatches()[i];
        const QRectF box(48 + 46 * double(i), 234, 40, 40);
        const QColor face = colour ? QColor::fromRgb(QRgb(*colour)) : QColor::fromRgbF(1.0f, 0.67f, 0.34f);
        PixelDraw::block(p, box, face, PixelDraw::backdrop(), 2);
        addHit(box, [this, colour] { choose(colour); });
        const bool chosen = colour ? stored == qint64(*colour) : !stored.has_value();
        if (chosen) p.fillRect(QRectF(box.center().x() - 4, box.bottom() + 5, 8, 4), PixelDraw::cream());
    }
    button(p, QRectF(48, 296, 150, 30), QStringLiteral("MORE COLOURS"), PixelDraw::gold(), PixelDraw::ink(),
           [this] {
               QColorDialog& dialog = colourDialog();
               const std::optional<qint64> now = Settings::bodyColour.stored();
               dialog.setCurrentColor(now ? QColor::fromRgb(QRgb(*now))
                                          : QColor::fromRgbF(1.0f, 0.67f, 0.34f));
               QObject::disconnect(&dialog, &QColorDialog::colorSelected, nullptr, nullptr);
               connect(&dialog, &QColorDialog::colorSelected, this, &WelcomeView::colourPicked);
               dialog.show();
               dialog.raise();
               dialog.activateWindow();
           });
}

void WelcomeView::drawSee(QPainter& p) {
    double y =
        para(p,
             QStringLiteral("Two things I could watch. On this desktop only one needs your say-so, and "
                            "it's up to you."),
             48, 96, PixelDraw::muted());
    struct Card {
        QString heading;
        QString text;
        bool granted;
        std::function<void()> allow; // none: nothing to ask for
        std::function<void()> stop;  // none: nothing to take back
    };
    const bool counting = Settings::keyCounting.value();
    const Card cards[] = {
        {QStringLiteral("Which page you're on"),
         QStringLiteral("Window titles tell me the site or the document. Nothing to allow here."), true,
         nullptr, nullptr},
        {QStringLiteral("Which keys you press"),
         QStringLiteral("For the keyboard heatmap. I keep a total per key and never what you typed."),
         counting,
         [this] {
             Settings::keyCounting.set(true);
             askedForKeys_ = true;
         },
         [] { Settings::keyCounting.set(false); }},
    };
    for (const Card& card : cards) {
        PixelDraw::block(p, QRectF(40, y, 440, 92), PixelDraw::panel(), PixelDraw::backdrop(), 1);
        PixelFont::draw(p, card.heading.toUpper(), 54, y + 14, 2, PixelDraw::cream());
        para(p, card.text, 54, y + 38, PixelDraw::muted(), 40);
        if (card.granted) {
            // A consent that can be taken back keeps its button; the label moves left of it.
            const double right = card.stop ? 378 : 466;
            const QString allowed = QStringLiteral("ALLOWED");
            PixelFont::draw(p, allowed, right - PixelFont::width(allowed, 2), y + 14, 2, green);
            if (card.stop)
                button(p, QRectF(386, y + 8, 84, 26), QStringLiteral("STOP"), dark, PixelDraw::muted(),
                       card.stop);
        } else if (card.allow) {
            button(p, QRectF(386, y + 8, 84, 26), QStringLiteral("ALLOW"), PixelDraw::gold(),
                   PixelDraw::ink(), card.allow);
        }
        y += 102;
    }
    // The consent is read where keys are counted; a tap that could not be hooked up now needs a restart.
    if (counting && !(keysHeard && keysHeard()) && askedForKeys_) {
        para(p,
             QStringLiteral(
                 "Switched it on, but I can't hear the keyboard yet? I need reopening before it takes "
                 "effect."),
             48, y + 2, PixelDraw::gold());
        y += 44;
        button(p, QRectF(48, y, 150, 30), QStringLiteral("REOPEN ME"), PixelDraw::gold(), PixelDraw::ink(),
               [this] { reopen(); });
    }
}

void WelcomeView::drawBrain(QPainter& p) {
    switch (brainState()) {
    case BrainState::unknown:
    case BrainState::checking:
        para(p, QStringLiteral("Thinking of something to say..."), 48, 96, PixelDraw::muted());
        break;
    case BrainState::missing: {
        const double e = para(p,
                              QStringLiteral("I'll use lines I already know. If LM Studio starts up on this "
                                             "computer, I can make up new ones right here."),
                              48, 96, PixelDraw::cream());
        button(p, QRectF(48, e + 6, 150, 30), QStringLiteral("LOOK AGAIN"), PixelDraw::gold(),
               PixelDraw::ink(), [this] { checkBrain(); });
        break;
    }
    case BrainState::ready: {
        const double y = para(p, QStringLiteral("I can make up things to say. It all runs on this computer."),
                              48, 96, PixelDraw::cream());
        const qsizetype n = wrap(brainLine(), 44).size();
        PixelDraw::block(p, QRectF(40, y + 4, 440, 18 * double(n) + 26), PixelDraw::panel(),
                         PixelDraw::backdrop(), 1);
        para(p, brainLine(), 54, y + 18, PixelDraw::gold(), 44);
        break;
    }
    }
}

void WelcomeView::drawChoices(QPainter& p, ZibScene& scene) {
    PixelFont::draw(p, QStringLiteral("CHATTINESS"), 48, 104, 2, PixelDraw::cream());
    const QString names[] = {QStringLiteral("QUIET"), QStringLiteral("NORMAL"), QStringLiteral("GOBBY")};
    const auto at = std::find(chatGaps.begin(), chatGaps.end(), scene.speech.chatGap);
    const size_t chosen = at == chatGaps.end() ? 1 : size_t(at - chatGaps.begin());
    for (size_t i = 0; i < chatGaps.size(); ++i) {
        const bool on = i == chosen;
        const double gap = chatGaps[i];
        button(p, QRectF(220 + 86 * double(i), 96, 82, 28), names[i], on ? PixelDraw::gold() : dark,
               on ? PixelDraw::ink() : PixelDraw::muted(), [gap] { Settings::chatGap.set(gap); });
    }
    struct Row {
        QString label;
        bool on;
        std::function<void(bool)> set; // with the new value
    };
    const Row rows[] = {
        {QStringLiteral("Sound effects"), Sound::shared().enabled,
         [](bool on) {
             Sound::shared().enabled = on;
             Settings::sounds.set(on);
         }},
        {QStringLiteral("May I steal your cursor"), scene.mischief,
         [](bool on) { Settings::mischief.set(on); }},
        {QStringLiteral("Remind you to take breaks"), SettingsView::allowed(Settings::breaks.name()),
         [](bool on) { Settings::breaks.set(on); }},
        {QStringLiteral("Visit friends over the internet"), Settings::onlineVisits.value(),
         [this](bool on) {
             if (setOnlineVisits) setOnlineVisits(on);
         }},
        {QStringLiteral("Show me on your Discord profile"), Settings::discord.value(),
         [](bool on) {
             Settings::discord.set(on);
             if (!on) Discord::shared().stop();
         }},
    };
    double y = 144;
    for (const Row& row : rows) {
        PixelFont::draw(p, row.label.toUpper(), 48, y + 8, 2, PixelDraw::cream());
        button(p, QRectF(392, y, 82, 28), row.on ? QStringLiteral("ON") : QStringLiteral("OFF"),
               row.on ? green : dark, row.on ? PixelDraw::ink() : PixelDraw::muted(),
               [set = row.set, on = row.on] { set(!on); });
        y += 44;
    }
    para(p, QStringLiteral("All of this, and more, is in Settings whenever you change your mind."), 48, y + 8,
         PixelDraw::muted());
}

void WelcomeView::drawTips(QPainter& p) {
    double y = 96;
    for (const QString& tip : tips()) {
        p.fillRect(QRectF(48, y + 3, 6, 6), PixelDraw::gold());
        for (const QString& line : wrap(tip, 43)) {
            PixelFont::draw(p, line.toUpper(), 66, y, 2, PixelDraw::cream());
            y += 18;
        }
        y += 12;
    }
}
