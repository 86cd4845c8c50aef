#include "ui/SettingsPage.h"

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "services/Brain.h"
#include "services/Settings.h"
#include "services/Sound.h"
#include "unit/scene/SceneFixture.h"
#include "unit/ui/ShowsText.h"

#include <QLineEdit>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Where a row stands: its column, the section within the column and the row within the section.
struct Place {
    int column;
    int section;
    int row;
};

// Rows per section, as the page lays them out.
const std::vector<int> sectionSizes[2] = {{4, 2, 4, 3, 1}, {7, 2, 3, 1, 2}};

// The row's 410 x 36 block, worked out from the layout rather than from the view.
QRectF rowRect(Place at) {
    double y = 70;
    for (int s = 0; s < at.section; ++s)
        y += 26 + 40 * sectionSizes[at.column][size_t(s)] + 6;
    y += 26 + 40 * at.row;
    return QRectF(28 + 434 * at.column, y, 410, 36);
}
// Box i of a control of n boxes that are `w` wide and 3 apart, right-aligned 8 in from the row's edge.
QRectF boxRect(Place at, int i, int n, double w) {
    const QRectF r = rowRect(at);
    const double right = r.right() - 8;
    return QRectF(right - (w + 3) * (n - i) + 3, r.top() + 6, w, 24);
}
QRectF toggleRect(Place at) {
    return boxRect(at, 0, 1, 66);
}

class SettingsPageTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        qputenv("XDG_STATE_HOME", stateDir.path().toLocal8Bit()); // the log goes here, never the user's
        calendar = QDateTime(QDate(2024, 5, 2), QTime(12, 0));    // out of the festive season
        startWithNothingAround();
        scene->brain->enabled = true; // as on a fresh install; nothing here asks it
        sound.emplace(Defaults::shared());
        sound->makePlayer = [](const QByteArray&) { return nullptr; };
        Sound::onPlay = [this](const QString& name) { played << name; };
        SettingsPage::clock = [this] { return seconds; };
        SettingsPage::disarm();
    }
    void TearDown() override {
        Sound::onPlay = nullptr;
        SettingsPage::clock = nullptr;
        SettingsPage::disarm();
        qunsetenv("XDG_STATE_HOME");
        SceneFixture::TearDown();
    }
    std::unique_ptr<SettingsPage> open() {
        auto view = std::make_unique<SettingsPage>();
        view->setScene(scene);
        view->version = QStringLiteral("1.4 (12)");
        view->sound = [this]() -> Sound& { return *sound; };
        view->openUrl = [this](const QUrl& url) { opened << url; };
        view->showWelcome = [this] { said << "welcome"; };
        image = view->renderImage();
        return view;
    }
    // Clicks at p and paints again; whether a target took it.
    bool click(SettingsPage& view, QPointF p) {
        const bool took = view.click(p);
        image = view.renderImage();
        return took;
    }
    // The face of a box: just under its light top band, at its left.
    QRgb face(const QRectF& box) const { return image.pixel(int(box.left()) + 4, int(box.top()) + 6); }
    // The settings file as stored.
    QJsonObject stored() const {
        QFile file(Defaults::shared().path());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    const SettingsPage::Row& row(SettingsPage& view, Place at) {
        page = view.columns();
        return page[size_t(at.column)][size_t(at.section)].rows[size_t(at.row)];
    }

    QTemporaryDir stateDir;
    std::optional<Sound> sound; // made from the test's own settings
    double seconds = 100;
    QStringList played, said;
    QList<QUrl> opened;
    QImage image;
    std::array<SettingsPage::Column, 2> page;
};

QRgb gold() {
    return PixelDraw::gold().rgb();
}
QRgb green() {
    return SettingsPage::green().rgb();
}
QRgb dark() {
    return SettingsPage::dark().rgb();
}

} // namespace

TEST(SettingsPageLabels, Version) {
    EXPECT_EQ(SettingsPage::versionLabel("1.4 (12)"), "VERSION 1.4 BUILD 12");
    EXPECT_EQ(SettingsPage::versionLabel("0.1.0"), "VERSION 0.1.0");
}

TEST_F(SettingsPageTest, PageHasItsSectionsAndRowsInOrder) {
    auto view = open();
    const auto columns = view->columns();
    const std::vector<std::pair<QString, QStringList>> expected[2] = {
        {{"TALKING", {"MUTE HIM", "CHATTINESS", "AI BRAIN", "READ LINES ALOUD"}},
         {"SOUND", {"SOUND EFFECTS", "VOLUME"}},
         {"BEHAVIOUR", {"STAY PUT", "ROAM OTHER DISPLAYS", "BREAK REMINDERS", "STEAL THE CURSOR"}},
         {"UPDATES", {"CHECK ON HIS OWN", "INSTALL AUTOMATICALLY", "VERSION 1.4 BUILD 12"}},
         {"INTERNET VISITS", {"RELAY SERVER"}}},
        {{"VISITORS",
          {"BAZ", "MAGPIE", "CAT", "PIGEON", "FRIENDS ON THIS NETWORK", "FRIENDS OVER THE INTERNET",
           "STRANGERS MAY KNOCK"}},
         {"WINTER", {"CHRISTMAS MODE", "FALLING SNOW"}},
         {"WHAT HE CAN SEE", {"WINDOW TITLES", "COUNT EACH KEY", "WHAT HE'S BEEN TOLD"}},
         {"DISCORD", {"SHOW HIM ON DISCORD"}},
         {"OTHER", {"THE WELCOME", "HIS POINTS"}}}};
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(columns[size_t(c)].size(), expected[c].size());
        for (size_t s = 0; s < expected[c].size(); ++s) {
            EXPECT_EQ(columns[size_t(c)][s].heading, expected[c][s].first);
            QStringList titles;
            for (const auto& r : columns[size_t(c)][s].rows)
                titles << r.title;
            EXPECT_EQ(titles, expected[c][s].second);
            ASSERT_EQ(int(titles.size()), sectionSizes[c][s]);
        }
    }
    // Every label fits left of the widest control its row can have.
    for (const auto& column : columns)
        for (const auto& section : column)
            for (const auto& r : section.rows)
                EXPECT_LT(12 + PixelFont::width(r.title, 2), 410 - 8 - 66 - 8) << r.title.toStdString();

    // The heading, the backdrop and a row block at their places; the columns end inside the window.
    EXPECT_EQ(image.size(), QSize(900, 836));
    EXPECT_EQ(image.pixel(2, 2), PixelDraw::backdrop().rgb());
    EXPECT_EQ(image.pixel(33, 25), gold()); // the top of the S of SETTINGS, scale 4
    EXPECT_EQ(image.pixel(29, 25), PixelDraw::backdrop().rgb());
    const QRectF last = rowRect({1, 4, 1});
    EXPECT_EQ(last.bottom() + 4 + 6, 830);
    EXPECT_EQ(image.pixelColor(int(last.left()) + 5, int(last.top()) + 20), PixelDraw::panel().rgb());
    EXPECT_EQ(rowRect({0, 4, 0}).bottom() + 4 + 6, 790);
}

// The relay's address, typed into its row: kept only when the key may travel there, and the relay is
// told at once.
TEST_F(SettingsPageTest, RelayServerRowChecksTheAddressAsItIsEntered) {
    auto view = open();
    int changed = 0;
    view->relayAddressChanged = [&] { ++changed; };
    const QRectF row = rowRect({0, 4, 0});
    EXPECT_FALSE(view->relayField->isHidden());
    EXPECT_TRUE(row.contains(view->relayField->geometry()));
    EXPECT_EQ(view->relayField->text(), "");

    struct Case {
        QString typed;
        std::optional<QString> stored; // nothing: refused, the setting stays as it was
        QString note;
    };
    const QList<Case> cases{
        {"ws://relay.example.org", std::nullopt, "USE WSS://HOST, OR WS:// TO THIS COMPUTER"},
        {"http://relay.example.org", std::nullopt, "USE WSS://HOST, OR WS:// TO THIS COMPUTER"},
        {" wss://relay.example.org ", "wss://relay.example.org", "SAVED"},
        {"relay.example.org:8443", "relay.example.org:8443", "SAVED"},
        {"ws://127.0.0.1:9000/ws", "ws://127.0.0.1:9000/ws", "SAVED"},
        {"", "", "NO RELAY SERVER SET"},
    };
    QString before = Settings::relayHost.value();
    int expectedChanges = 0;
    for (const Case& c : cases) {
        view->relayField->setText(c.typed);
        emit view->relayField->textEdited(c.typed);
        emit view->relayField->returnPressed();
        EXPECT_EQ(Settings::relayHost.value(), c.stored.value_or(before)) << c.typed.toStdString();
        EXPECT_EQ(view->relayNote, c.note) << c.typed.toStdString();
        if (c.stored) {
            expectedChanges += *c.stored != before;
            before = *c.stored;
        }
        EXPECT_EQ(changed, expectedChanges) << c.typed.toStdString();
    }
    // The note stands under the row, in gold when the address cannot be used.
    view->relayField->setText("ws://relay.example.org");
    emit view->relayField->returnPressed();
    image = view->renderImage();
    EXPECT_TRUE(showsText(image, "USE WSS://HOST, OR WS:// TO THIS COMPUTER", row.left(), row.bottom() + 6,
                          1.5, PixelDraw::gold()));
}

// Fresh settings: what each row shows, and what one click on it writes, and nothing else.
TEST_F(SettingsPageTest, EachRowShowsFreshStateAndItsClickWritesOnlyItsKey) {
    using Kind = SettingsPage::Control::Kind;
    struct Case {
        Place at;
        Kind kind;
        QRgb shown; // the face of the piece clicked, before the click
        int piece;  // the box clicked
        int boxes;  // how many boxes the control has
        const char* key;
        QJsonValue written;
        QStringList also = {}; // further keys the click may write
    };
    const QRgb on = green(), off = dark();
    const Case cases[] = {
        {{0, 0, 0}, Kind::toggle, off, 0, 1, "muted", true},
        {{0, 0, 1}, Kind::choice, off, 2, 3, "chatGap", 10},
        {{0, 0, 1}, Kind::choice, off, 0, 3, "chatGap", 240},
        {{0, 0, 2}, Kind::toggle, on, 0, 1, "brain", false},
        {{0, 0, 3}, Kind::toggle, off, 0, 1, "aloud", true},
        {{0, 1, 0}, Kind::toggle, on, 0, 1, "sounds", false},
        {{0, 1, 1}, Kind::steps, off, 4, 5, "volume", 1.0},
        {{0, 1, 1}, Kind::steps, gold(), 0, 5, "volume", 0.2},
        {{0, 2, 0}, Kind::toggle, off, 0, 1, "stayPut", true, {"stayX", "stayY"}},
        {{0, 2, 1}, Kind::toggle, on, 0, 1, "roam", false},
        {{0, 2, 2}, Kind::toggle, on, 0, 1, "breaks", false},
        {{0, 2, 3}, Kind::toggle, on, 0, 1, "mischief", false},
        {{1, 0, 0}, Kind::toggle, on, 0, 1, "visitBaz", false},
        {{1, 0, 1}, Kind::toggle, on, 0, 1, "visitMagpie", false},
        {{1, 0, 2}, Kind::toggle, on, 0, 1, "visitCat", false},
        {{1, 0, 3}, Kind::toggle, on, 0, 1, "visitPigeon", false},
        {{1, 0, 4}, Kind::toggle, on, 0, 1, "visits", false},
        {{1, 0, 5}, Kind::toggle, off, 0, 1, "onlineVisits", true},
        {{1, 1, 0}, Kind::toggle, off, 0, 1, "christmas", true},
        {{1, 1, 1}, Kind::toggle, on, 0, 1, "snow", false},
        {{1, 2, 1}, Kind::toggle, off, 0, 1, "keyCounting", true},
    };
    auto view = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(row(*view, c.at).control.kind, c.kind);
        const double width = c.kind == Kind::toggle ? 66 : c.kind == Kind::choice ? 78 : 22;
        const QRectF box = boxRect(c.at, c.piece, c.boxes, width);
        EXPECT_EQ(face(box), c.shown);
        QJsonObject before = stored();
        before.remove(c.key);
        for (const QString& k : c.also)
            before.remove(k);
        ASSERT_TRUE(click(*view, box.center()));
        QJsonObject after = stored();
        EXPECT_EQ(after.value(c.key), c.written);
        after.remove(c.key);
        for (const QString& k : c.also)
            after.remove(k);
        EXPECT_EQ(after, before);
        // The next pass shows the new state.
        if (c.kind == Kind::toggle) {
            EXPECT_EQ(face(box), c.shown == on ? off : on);
        }
    }
    // The live side followed at once.
    EXPECT_TRUE(scene->speech.muted);
    EXPECT_EQ(scene->speech.chatGap, 240);
    EXPECT_FALSE(scene->brain->enabled);
    EXPECT_TRUE(scene->speech.aloud);
    EXPECT_FALSE(sound->enabled);
    EXPECT_EQ(sound->volume, 0.2);
    EXPECT_EQ(played, QStringList({"coin", "coin"}));
    EXPECT_TRUE(scene->extras.stay);
    EXPECT_FALSE(scene->mischief);
    EXPECT_TRUE(scene->festive());
    EXPECT_FALSE(scene->snowing());
}

TEST_F(SettingsPageTest, StoredOddValuesReadSafely) {
    // A chat gap that is none of the three lights NORMAL; a volume of 0.5 lights three steps (halves
    // round up), 0.1 one; a string under a switch that is on until turned off reads as on.
    struct Case {
        double gap;
        double volume;
        int gapLit;
        int stepsLit;
    };
    const Case cases[] = {{100, 0.5, 1, 3}, {240, 0.1, 0, 1}, {10, 0.0, 2, 0}, {75, 1.0, 1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        scene->speech.chatGap = c.gap;
        sound->volume = c.volume;
        auto view = open();
        EXPECT_EQ(row(*view, {0, 0, 1}).control.lit, c.gapLit);
        EXPECT_EQ(row(*view, {0, 1, 1}).control.lit, c.stepsLit);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(face(boxRect({0, 0, 1}, i, 3, 78)), i == c.gapLit ? gold() : dark());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(face(boxRect({0, 1, 1}, i, 5, 22)), i < c.stepsLit ? gold() : dark());
    }

    Defaults::shared().set("roam", QStringLiteral("no"));
    auto view = open();
    EXPECT_TRUE(row(*view, {0, 2, 1}).control.on);
    click(*view, toggleRect({0, 2, 1}).center());
    EXPECT_EQ(Defaults::shared().boolean("roam"), false);
}

TEST_F(SettingsPageTest, ClicksOutsideTheBoxesDoNothing) {
    auto view = open();
    const QJsonObject before = stored();
    const QRectF first = boxRect({0, 0, 1}, 0, 3, 78), second = boxRect({0, 0, 1}, 1, 3, 78);
    const QRectF firstStep = boxRect({0, 1, 1}, 0, 5, 22);
    for (QPointF p : {QPointF(first.right() + 1, first.center().y()), // the gap between two choices
                      QPointF(second.left() - 1, second.center().y()),
                      QPointF(firstStep.right() + 1, firstStep.center().y()),
                      rowRect({0, 0, 0}).topLeft() + QPointF(20, 18),            // a label
                      QPointF(first.left(), first.bottom()),                     // the bottom edge is outside
                      rowRect({0, 3, 0}).center(), rowRect({1, 2, 0}).center()}) // status words
        EXPECT_FALSE(click(*view, p)) << p.x() << "," << p.y();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(scene->speech.chatGap, 75);
    // The top-left corner is inside.
    EXPECT_TRUE(click(*view, first.topLeft()));
    EXPECT_EQ(scene->speech.chatGap, 240);
}

TEST_F(SettingsPageTest, RowsThatDependOnOtherSettings) {
    bool visitsTo = true, onlineTo = false;
    int hellos = 0, stops = 0;
    bool discordReady = false;
    auto view = open();
    view->setVisitsAllowed = [&](bool on) { visitsTo = on; };
    view->setOnlineVisits = [&](bool on) {
        onlineTo = on;
        Settings::onlineVisits.set(on);
    };
    view->openDoorChanged = [&] { ++hellos; };
    view->discordSetUp = [&] { return discordReady; };
    view->stopDiscord = [&] { ++stops; };
    image = view->renderImage();

    // Strangers need online visits; Discord needs an application id.
    EXPECT_EQ(row(*view, {1, 0, 6}).control.text, "NEEDS THE INTERNET");
    EXPECT_EQ(row(*view, {1, 3, 0}).control.text, "NOT SET UP YET");
    EXPECT_FALSE(click(*view, toggleRect({1, 0, 6}).center()));
    EXPECT_FALSE(click(*view, toggleRect({1, 3, 0}).center()));
    EXPECT_EQ(face(toggleRect({1, 0, 6})), PixelDraw::panel().rgb());

    // The network switches go through their owners, who start or stop the transports.
    click(*view, toggleRect({1, 0, 4}).center());
    EXPECT_FALSE(visitsTo);
    click(*view, toggleRect({1, 0, 5}).center());
    EXPECT_TRUE(onlineTo);
    EXPECT_EQ(row(*view, {1, 0, 6}).control.kind, SettingsPage::Control::Kind::toggle);
    EXPECT_EQ(face(toggleRect({1, 0, 6})), dark());
    click(*view, toggleRect({1, 0, 6}).center());
    EXPECT_EQ(Settings::openDoor.stored(), true);
    EXPECT_EQ(hellos, 1);

    discordReady = true;
    image = view->renderImage();
    EXPECT_EQ(face(toggleRect({1, 3, 0})), dark());
    click(*view, toggleRect({1, 3, 0}).center());
    EXPECT_EQ(Settings::discord.stored(), true);
    EXPECT_EQ(stops, 0);
    click(*view, toggleRect({1, 3, 0}).center());
    EXPECT_EQ(Settings::discord.stored(), false);
    EXPECT_EQ(stops, 1);

    // The welcome button asks the owner for the welcome.
    const QRectF welcome = boxRect({1, 4, 0}, 0, 1, PixelFont::width("SHOW AGAIN", 2) + 24);
    EXPECT_EQ(face(welcome), gold());
    click(*view, welcome.center());
    EXPECT_EQ(said, QStringList{"welcome"});
}

TEST_F(SettingsPageTest, PointsResetTakesTwoPressesWithinFiveSeconds) {
    scene->typing.points = 500;
    scene->typing.earned = 900;
    auto buttonFor = [](const char* label) {
        return boxRect({1, 4, 1}, 0, 1, PixelFont::width(label, 2) + 24);
    };
    auto view = open();
    EXPECT_EQ(row(*view, {1, 4, 1}).control.text, "RESET TO ZERO");
    click(*view, buttonFor("RESET TO ZERO").center());
    EXPECT_EQ(scene->typing.points, 500);
    EXPECT_EQ(row(*view, {1, 4, 1}).control.text, "SURE? PRESS AGAIN");

    // Left too long, the arming lapses and the next press arms again.
    seconds += SettingsPage::armedSeconds;
    EXPECT_EQ(row(*view, {1, 4, 1}).control.text, "RESET TO ZERO");
    image = view->renderImage();
    click(*view, buttonFor("RESET TO ZERO").center());
    EXPECT_EQ(scene->typing.points, 500);
    EXPECT_EQ(row(*view, {1, 4, 1}).control.text, "SURE? PRESS AGAIN");

    // The arming outlives the window: a new view's press within the time resets.
    seconds += SettingsPage::armedSeconds - 0.5;
    view = open();
    EXPECT_EQ(face(buttonFor("SURE? PRESS AGAIN")), gold());
    click(*view, buttonFor("SURE? PRESS AGAIN").center());
    EXPECT_EQ(scene->typing.points, 0);
    EXPECT_EQ(scene->typing.earned, 0);
    EXPECT_EQ(Settings::points.stored(), 0);
    EXPECT_EQ(row(*view, {1, 4, 1}).control.text, "RESET TO ZERO");
}

TEST_F(SettingsPageTest, OpenLogMakesAMissingLogAndHandsItToTheDesktop) {
    const QString log = stateDir.path() + "/Pemmet/Pemmet.log";
    const QRectF button = boxRect({1, 2, 2}, 0, 1, PixelFont::width("OPEN LOG", 2) + 24);
    auto view = open();
    click(*view, button.center());
    ASSERT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(log)});
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Nothing yet.\n");
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    file.close();

    // A log with lines is left as it is.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[t] a line\n");
    file.close();
    click(*view, button.center());
    EXPECT_EQ(opened.size(), 2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[t] a line\n");
}

TEST_F(SettingsPageTest, WithoutTheSceneThePageIsEmpty) {
    auto view = open();
    scene.reset();
    EXPECT_TRUE(view->columns()[0].empty());
    EXPECT_TRUE(view->columns()[1].empty());
    view->renderImage();
    EXPECT_TRUE(view->hits().empty());
    EXPECT_FALSE(view->click(toggleRect({0, 0, 0}).center()));
}
