#include "ui/SettingsPage.h"

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "scene/ZibScene.h"
#include "services/Brain.h"
#include "services/DataPaths.h"
#include "services/LogFile.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "services/Sound.h"
#include "visits/Relay.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {

double now() {
    if (SettingsPage::clock) return SettingsPage::clock();
    static QElapsedTimer since;
    if (!since.isValid()) since.start();
    return double(since.elapsed()) / 1000;
}

// The chat gaps of QUIET, NORMAL and GOBBY, seconds.
constexpr double chatGaps[] = {240, 75, 10};

} // namespace

QColor SettingsPage::green() {
    return QColor::fromRgbF(0.36f, 0.77f, 0.42f);
}

QColor SettingsPage::dark() {
    return QColor::fromRgbF(0.2f, 0.17f, 0.24f);
}

SettingsPage::SettingsPage(QWidget* parent)
    : PixelView(QSize(width, height), parent)
    , relayField(textField(this)) {
    relayField->setPlaceholderText(QStringLiteral("none (wss://HOST)"));
    relayField->setMaxLength(200);
    relayField->setText(Settings::relayHost.value());
    connect(relayField, &QLineEdit::textEdited, this, &SettingsPage::relayEdited);
    connect(relayField, &QLineEdit::returnPressed, this, &SettingsPage::relayEntered);
}

namespace {

const QString unusableRelay = QStringLiteral("USE WSS://HOST, OR WS:// TO THIS COMPUTER");

} // namespace

void SettingsPage::relayEdited(const QString& text) {
    relayTyped_ = true;
    if (text.trimmed().isEmpty())
        relayNote = QStringLiteral("EMPTY: NO VISITS OVER THE INTERNET");
    else
        relayNote = Relay::addressOf(text) ? QStringLiteral("PRESS ENTER TO USE IT") : unusableRelay;
    update();
}

void SettingsPage::relayEntered() {
    const QString text = relayField->text().trimmed();
    // The key travels to this address: one it may not travel to is never stored.
    if (!text.isEmpty() && !Relay::addressOf(text)) {
        relayNote = unusableRelay;
        update();
        return;
    }
    relayTyped_ = false;
    relayField->setText(text);
    relayNote = text.isEmpty() ? QStringLiteral("NO RELAY SERVER SET") : QStringLiteral("SAVED");
    if (text != Settings::relayHost.value()) {
        Settings::relayHost.set(text);
        if (relayAddressChanged) relayAddressChanged();
    }
    update();
}

QString SettingsPage::versionLabel(const QString& version) {
    QString text = version;
    text.replace(QLatin1Char('('), QStringLiteral("BUILD ")).remove(QLatin1Char(')'));
    return QStringLiteral("VERSION ") + text;
}

bool SettingsPage::armed() {
    if (armedAt_ && now() - *armedAt_ >= armedSeconds) armedAt_.reset();
    return armedAt_.has_value();
}

void SettingsPage::disarm() {
    armedAt_.reset();
}

Sound& SettingsPage::soundPlayer() {
    return sound ? sound() : Sound::shared();
}

void SettingsPage::openLog() {
    const QString path = DataPaths::logFile();
    // The desktop's viewer needs a file to show; the log starts with a line saying it is empty.
    if (!QFileInfo::exists(path)) LogFile::append(path, QByteArrayLiteral("Nothing yet.\n"));
    const QUrl url = QUrl::fromLocalFile(path);
    if (openUrl)
        openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

std::array<SettingsPage::Column, 2> SettingsPage::columns() {
    std::shared_ptr<ZibScene> scene = this->scene();
    if (!scene) return {};
    // Rows hold the scene weakly: a click after it is gone does nothing.
    const std::weak_ptr<ZibScene> weak = scene;
    auto live = [weak](auto act) {
        return [weak, act](int piece) {
            if (auto s = weak.lock()) act(*s, piece);
        };
    };
    auto flag = [](const char* title, const Setting<bool>& setting) {
        const bool on = SettingsView::allowed(setting.name());
        return Row{QString::fromLatin1(title), Control::toggle(on),
                   [&setting, on](int) { setting.set(!on); }};
    };
    const QPointer<SettingsPage> self(this);
    auto hook = [self](auto member) {
        return [self, member] {
            SettingsPage* page = self.data();
            if (page && page->*member) (page->*member)();
        };
    };

    // A switch whose owner starts or stops something with it; without an owner it is only stored.
    auto owned = [self](std::function<void(bool)> SettingsPage::*member, const Setting<bool>& setting,
                        bool to) {
        return [self, member, &setting, to](int) {
            SettingsPage* page = self.data();
            if (page && page->*member)
                (page->*member)(to);
            else
                setting.set(to);
        };
    };

    Column left;
    {
        int gap = 1;
        for (int i = 0; i < 3; ++i)
            if (scene->speech.chatGap == chatGaps[i]) gap = i;
        left.push_back(
            {QStringLiteral("TALKING"),
             {{QStringLiteral("MUTE HIM"), Control::toggle(scene->speech.muted),
               live([](ZibScene& s, int) { Settings::muted.set(!s.speech.muted); })},
              {QStringLiteral("CHATTINESS"),
               Control::choice({QStringLiteral("QUIET"), QStringLiteral("NORMAL"), QStringLiteral("GOBBY")},
                               gap),
               live([](ZibScene&, int piece) { Settings::chatGap.set(chatGaps[std::clamp(piece, 0, 2)]); })},
              {QStringLiteral("AI BRAIN"), Control::toggle(scene->brain->enabled), live([](ZibScene& s, int) {
                   s.brain->enabled = !s.brain->enabled;
                   Settings::brain.set(s.brain->enabled);
               })},
              {QStringLiteral("READ LINES ALOUD"), Control::toggle(scene->speech.aloud),
               live([](ZibScene& s, int) { Settings::aloud.set(!s.speech.aloud); })}}});
    }
    {
        Sound& sound = soundPlayer();
        const int lit = int(std::clamp(std::lround(sound.volume * 5), 0L, 5L));
        left.push_back({QStringLiteral("SOUND"),
                        {{QStringLiteral("SOUND EFFECTS"), Control::toggle(sound.enabled),
                          [self](int) {
                              if (!self) return;
                              Sound& s = self->soundPlayer();
                              s.enabled = !s.enabled;
                              Settings::sounds.set(s.enabled);
                          }},
                         {QStringLiteral("VOLUME"), Control::steps(5, lit), [self](int piece) {
                              if (!self) return;
                              Sound& s = self->soundPlayer();
                              s.volume = (std::clamp(piece, 0, 4) + 1) / 5.0;
                              Settings::volume.set(s.volume);
                              s.play(QStringLiteral("coin"));
                          }}}});
    }
    left.push_back(
        {QStringLiteral("BEHAVIOUR"),
         {{QStringLiteral("STAY PUT"), Control::toggle(scene->extras.stay),
           live([](ZibScene& s, int) { s.toggleStay(); })},
          flag("ROAM OTHER DISPLAYS", Settings::roam),
          flag("BREAK REMINDERS", Settings::breaks),
          {QStringLiteral("STEAL THE CURSOR"), Control::toggle(scene->mischief), live([](ZibScene& s, int) {
               s.mischief = !s.mischief;
               Settings::mischief.set(s.mischief);
           })}}});
    // This build has no updater: the rows say so and take no clicks.
    left.push_back(
        {QStringLiteral("UPDATES"),
         {{QStringLiteral("CHECK ON HIS OWN"), Control::done(QStringLiteral("NOT SET UP YET")), {}},
          {QStringLiteral("INSTALL AUTOMATICALLY"), Control::done(QString()), {}},
          {versionLabel(version), Control::done(QString()), {}}}});

    Column right;
    {
        const bool visits = SettingsView::allowed(Settings::visits.name());
        const bool online = Settings::onlineVisits.value();
        Row strangers{
            QStringLiteral("STRANGERS MAY KNOCK"), Control::done(QStringLiteral("NEEDS THE INTERNET")), {}};
        if (online) {
            const bool open = Settings::openDoor.value();
            strangers.control = Control::toggle(open);
            strangers.act = [open, tell = hook(&SettingsPage::openDoorChanged)](int) {
                Settings::openDoor.set(!open);
                tell();
            };
        }
        right.push_back({QStringLiteral("VISITORS"),
                         {flag("BAZ", Settings::visitBaz),
                          flag("MAGPIE", Settings::visitMagpie),
                          flag("CAT", Settings::visitCat),
                          flag("PIGEON", Settings::visitPigeon),
                          {QStringLiteral("FRIENDS ON THIS NETWORK"), Control::toggle(visits),
                           owned(&SettingsPage::setVisitsAllowed, Settings::visits, !visits)},
                          {QStringLiteral("FRIENDS OVER THE INTERNET"), Control::toggle(online),
                           owned(&SettingsPage::setOnlineVisits, Settings::onlineVisits, !online)},
                          strangers}});
    }
    right.push_back(
        {QStringLiteral("WINTER"),
         {{QStringLiteral("CHRISTMAS MODE"), Control::toggle(scene->festive()), live([](ZibScene& s, int) {
               Settings::christmas.set(!s.festive());
               s.applyWardrobe();
           })},
          {QStringLiteral("FALLING SNOW"), Control::toggle(scene->snowing()),
           live([](ZibScene& s, int) { Settings::snow.set(!s.snowing()); })}}});
    {
        // Window titles come from the X server, which needs no permission. Counting keys is the
        // user's own consent, asked here and in the welcome.
        const bool counting = Settings::keyCounting.value();
        right.push_back({QStringLiteral("WHAT HE CAN SEE"),
                         {{QStringLiteral("WINDOW TITLES"), Control::done(QStringLiteral("ALLOWED")), {}},
                          {QStringLiteral("COUNT EACH KEY"), Control::toggle(counting),
                           [counting](int) { Settings::keyCounting.set(!counting); }},
                          {QStringLiteral("WHAT HE'S BEEN TOLD"), Control::button(QStringLiteral("OPEN LOG")),
                           [self](int) {
                               if (self) self->openLog();
                           }}}});
    }
    {
        Row discord{
            QStringLiteral("SHOW HIM ON DISCORD"), Control::done(QStringLiteral("NOT SET UP YET")), {}};
        if (discordSetUp && discordSetUp()) {
            const bool on = Settings::discord.value();
            discord.control = Control::toggle(on);
            discord.act = [on, stop = hook(&SettingsPage::stopDiscord)](int) {
                Settings::discord.set(!on);
                if (on) stop();
            };
        }
        right.push_back({QStringLiteral("DISCORD"), {discord}});
    }
    // The relay's address has no place among the switches on the right: a section of its own.
    left.push_back({QStringLiteral("INTERNET VISITS"),
                    {{QStringLiteral("RELAY SERVER"), Control::done(QString()), {}, true}}});
    right.push_back(
        {QStringLiteral("OTHER"),
         {{QStringLiteral("THE WELCOME"), Control::button(QStringLiteral("SHOW AGAIN")),
           [welcome = hook(&SettingsPage::showWelcome)](int) { welcome(); }},
          {QStringLiteral("HIS POINTS"),
           Control::button(armed() ? QStringLiteral("SURE? PRESS AGAIN") : QStringLiteral("RESET TO ZERO")),
           live([](ZibScene& s, int) {
               if (!armed()) {
                   armedAt_ = now();
                   return;
               }
               disarm();
               s.resetPoints();
           })}}});
    return {left, right};
}

void SettingsPage::draw(QPainter& p) {
    p.fillRect(rect(), PixelDraw::backdrop());
    PixelFont::draw(p, QStringLiteral("SETTINGS"), 28, 24, 4, PixelDraw::gold());
    PixelDraw::pemmet(p, QPointF(width - 96, -6), 3, false, PixelDraw::bodyColours());

    const auto page = columns();
    bool fieldShown = false;
    for (int c = 0; c < 2; ++c) {
        const double x = 28 + 434 * c;
        double y = 70;
        for (const Section& section : page[size_t(c)]) {
            PixelFont::draw(p, section.heading.toUpper(), x, y + 6, 2, PixelDraw::muted());
            y += 26;
            for (const Row& row : section.rows) {
                const QRectF r(x, y, 410, 36);
                block(p, r, PixelDraw::panel());
                PixelFont::draw(p, row.title.toUpper(), x + 12, y + 13, 2, PixelDraw::cream());
                control(p, row, r);
                if (row.field) {
                    drawRelayField(p, r);
                    fieldShown = true;
                }
                y += 40;
            }
            y += 6;
        }
    }
    if (relayField->isHidden() == fieldShown) relayField->setHidden(!fieldShown);
}

void SettingsPage::drawRelayField(QPainter& p, const QRectF& row) {
    const QRect frame(int(row.left()) + 176, int(row.top()) + 7, 218, 22);
    if (relayField->geometry() != frame) relayField->setGeometry(frame);
    // Changed elsewhere: shown as stored, unless the user is typing.
    if (!relayTyped_ && relayField->text() != Settings::relayHost.value())
        relayField->setText(Settings::relayHost.value());
    block(p, QRectF(frame).adjusted(-4, -3, 4, 3), PixelDraw::ink());
    if (relayNote.isEmpty()) return;
    const QColor colour = relayNote == QLatin1String("SAVED") ? green()
                          : relayNote == unusableRelay        ? PixelDraw::gold()
                                                              : PixelDraw::muted();
    PixelFont::draw(p, relayNote, row.left(), row.bottom() + 6, 1.5, colour);
}

void SettingsPage::control(QPainter& p, const Row& row, const QRectF& r) {
    const double right = r.right() - 8;
    const double top = r.top() + 6;
    auto piece = [&](const QRectF& box, const QString& label, const QColor& face, const QColor& ink,
                     int index) {
        PixelDraw::block(p, box, face, PixelDraw::panel(), 1);
        if (!label.isEmpty()) PixelFont::centred(p, label, box, top + 7, 2, ink);
        if (row.act) addHit(box, [act = row.act, index] { act(index); });
    };
    const Control& c = row.control;
    switch (c.kind) {
    case Control::Kind::toggle:
        piece(QRectF(right - 66, top, 66, 24), c.on ? QStringLiteral("ON") : QStringLiteral("OFF"),
              c.on ? green() : dark(), c.on ? PixelDraw::ink() : PixelDraw::muted(), 0);
        break;
    case Control::Kind::choice: {
        const int n = int(c.options.size());
        for (int i = 0; i < n; ++i) {
            const bool lit = i == c.lit;
            piece(QRectF(right + 3 - 81 * (n - i), top, 78, 24), c.options[i],
                  lit ? PixelDraw::gold() : dark(), lit ? PixelDraw::ink() : PixelDraw::muted(), i);
        }
        break;
    }
    case Control::Kind::steps:
        for (int i = 0; i < c.count; ++i)
            piece(QRectF(right + 3 - 25 * (c.count - i), top, 22, 24), QString(),
                  i < c.lit ? PixelDraw::gold() : dark(), PixelDraw::ink(), i);
        break;
    case Control::Kind::button: {
        const double w = PixelFont::width(c.text, 2) + 24;
        piece(QRectF(right - w, top, w, 24), c.text, PixelDraw::gold(), PixelDraw::ink(), 0);
        break;
    }
    case Control::Kind::done: {
        const QString text = c.text.toUpper();
        PixelFont::draw(p, text, right - PixelFont::width(text, 2) - 6, r.top() + 13, 2, green());
        break;
    }
    }
}
