#include "ui/WelcomeView.h"

#include "gfx/PixelDraw.h"
#include "services/Brain.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "services/Sound.h"
#include "support/FakeChatServer.h"
#include "unit/scene/SceneFixture.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// A started scene with a welcome view on it; every look is an offscreen render.
class WelcomeViewTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        soundsWere = Sound::shared().enabled;
    }
    void TearDown() override {
        Sound::shared().enabled = soundsWere;
        WelcomeView::closeColourDialog();
        SceneFixture::TearDown();
    }
    std::unique_ptr<WelcomeView> open(int page = 0) {
        auto view = std::make_unique<WelcomeView>();
        view->setScene(scene);
        view->keysHeard = [this] { return heard; };
        view->relaunch = [this] { ++relaunches; };
        view->go(page);
        look(*view);
        return view;
    }
    void look(WelcomeView& view) { image = view.renderImage(); }
    void click(WelcomeView& view, QPointF p) {
        view.click(p);
        look(view);
    }
    // The index of the first target holding p, or -1.
    static int hitAt(const WelcomeView& view, QPointF p) {
        for (size_t i = 0; i < view.hits().size(); ++i)
            if (ui::PixelView::contains(view.hits()[i].rect, p)) return int(i);
        return -1;
    }
    QRgb at(int x, int y) const { return image.pixel(x, y); }
    static void type(QLineEdit& field, const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&field, &press);
        }
    }

    QImage image;
    bool heard = true;
    int relaunches = 0;
    bool soundsWere = true;
};

const QPointF back{566, 459}, forward{674, 459};

} // namespace

TEST(WelcomeWrap, SplitsAtWidthAndKeepsLongWordsWhole) {
    struct Case {
        QString text;
        int width;
        QStringList lines;
    } cases[] = {
        {"one two three", 7, {"one two", "three"}},
        {"one two three", 13, {"one two three"}},
        {"  one   two  ", 46, {"one two"}},
        {"a extraordinarily b", 5, {"a", "extraordinarily", "b"}},
        {"", 10, {}},
        {"   ", 10, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WelcomeView::wrap(c.text, c.width), c.lines) << c.text.toStdString();
    EXPECT_EQ(WelcomeView::trimBlanks(" \t Sam Q \t"), "Sam Q");
}

TEST_F(WelcomeViewTest, PagesShowTheirTitleDotsFieldsAndButtons) {
    auto view = open();
    for (int page = 0; page <= WelcomeView::lastStep; ++page) {
        SCOPED_TRACE(page);
        view->go(page);
        look(*view);
        EXPECT_EQ(view->step(), page);
        for (int dot = 0; dot <= 6; ++dot)
            EXPECT_EQ(at(52 + 16 * dot, 460), (dot == page ? PixelDraw::gold() : PixelDraw::panel()).rgb());
        EXPECT_EQ(at(505, 290), view->frame.rgb()) << "the frame behind him";
        EXPECT_EQ(at(2, 2), PixelDraw::backdrop().rgb());
        EXPECT_EQ(!view->userField().isHidden(), page == 1);
        EXPECT_EQ(!view->petField().isHidden(), page == 2);
        EXPECT_EQ(hitAt(*view, back) >= 0, page > 0);
        EXPECT_EQ(at(526, 452), page > 0 ? view->dark.rgb() : PixelDraw::backdrop().rgb());
        EXPECT_EQ(at(630, 452), (page < 6 ? PixelDraw::gold() : view->green).rgb());
    }
    view->go(9);
    EXPECT_EQ(view->step(), 6);
    view->go(-1);
    EXPECT_EQ(view->step(), 0);
    look(*view);
    click(*view, forward);
    click(*view, forward);
    EXPECT_EQ(view->step(), 2);
    click(*view, back);
    EXPECT_EQ(view->step(), 1);
}

TEST_F(WelcomeViewTest, NamesAreSavedAtEveryEditAndTrimmed) {
    Settings::petName.set("Gerald");
    auto view = open(1);
    EXPECT_EQ(Settings::userName.value(), "") << "opening stores both names";
    EXPECT_EQ(Settings::petName.value(), "Gerald");
    EXPECT_EQ(view->petField().text(), "Gerald");
    type(view->userField(), " Sa");
    EXPECT_EQ(Settings::userName.value(), "Sa");
    type(view->userField(), "m\t");
    EXPECT_EQ(Settings::userName.value(), "Sam");

    view->petField().clear();
    type(view->petField(), "   ");
    EXPECT_EQ(Settings::petName.value(), "Pemmet") << "blanks only";
    type(view->petField(), "Pip ");
    EXPECT_EQ(Settings::petName.value(), "Pip");
    view->userField().setText("  ");
    view->save();
    EXPECT_EQ(Settings::userName.value(), "");

    // Page 0 greets him by the stored name.
    view->go(0);
    const QImage named = view->renderImage();
    Settings::petName.set("Pemmet-the-great");
    EXPECT_NE(view->renderImage(), named);
}

TEST_F(WelcomeViewTest, SwatchesStoreTheColourAndMarkTheChoice) {
    auto view = open(2);
    const auto markLit = [&](int i) { return at(48 + 46 * i + 20, 281) == PixelDraw::cream().rgb(); };
    EXPECT_TRUE(markLit(0)) << "his standard colour when none is stored";
    for (int i = 1; i < 8; ++i)
        EXPECT_FALSE(markLit(i)) << i;
    EXPECT_EQ(at(48 + 46 * 3 + 20, 250), QColor(0x6FD08A).rgb());

    click(*view, {48 + 46 * 3 + 10, 244});
    EXPECT_EQ(Settings::bodyColour.stored(), 0x6FD08A);
    EXPECT_TRUE(markLit(3));
    EXPECT_FALSE(markLit(0));

    view->colourPicked(QColor::fromRgbF(0.5f, 0.25f, 1.0f));
    look(*view);
    EXPECT_EQ(Settings::bodyColour.stored(), (127 << 16) | (63 << 8) | 255);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(markLit(i)) << "a picked colour off the swatches marks none: " << i;
    view->colourPicked(QColor());
    EXPECT_EQ(Settings::bodyColour.stored(), (127 << 16) | (63 << 8) | 255) << "an invalid colour is ignored";

    click(*view, {48 + 10, 244});
    EXPECT_FALSE(Settings::bodyColour.stored().has_value());
    EXPECT_TRUE(markLit(0));

    // The button opens the shared dialog on his colour; what it picks lands in the view; other pages close
    // it.
    click(*view, {120, 310});
    QColorDialog& dialog = WelcomeView::shared();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.currentColor().rgb(), QColor::fromRgbF(1.0f, 0.67f, 0.34f).rgb());
    emit dialog.colorSelected(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(Settings::bodyColour.stored(), 0x123456);
    view->go(3);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(WelcomeViewTest, DoneMarksWelcomedAndGreetsOnce) {
    int greetings = 0, finished = 0;
    scene->visitHooks.welcomed = [&] { ++greetings; };
    auto view = open(6);
    view->onFinish = [&] { ++finished; };
    view->userField().setText(" Sam ");
    click(*view, forward);
    EXPECT_EQ(Settings::welcomed.stored(), true);
    EXPECT_EQ(Settings::userName.value(), "Sam");
    EXPECT_EQ(greetings, 1);
    EXPECT_EQ(finished, 1);
}

TEST_F(WelcomeViewTest, KeyCountingConsentAndReopen) {
    const QPointF allowButton{420, 0}; // y from the card
    auto view = open(3);
    // The accessibility card has nothing to ask; the key card asks.
    EXPECT_EQ(view->hits().size(), size_t(3)) << "ALLOW, BACK, NEXT";
    const double keyCardY = view->hits()[0].rect.top() - 8;
    EXPECT_EQ(at(60, int(keyCardY) + 60), PixelDraw::panel().rgb());
    EXPECT_EQ(at(392, int(keyCardY) + 18), PixelDraw::gold().rgb()) << "ALLOW";

    heard = false; // the tap could not be hooked up yet
    click(*view, {allowButton.x(), keyCardY + 20});
    EXPECT_TRUE(Settings::keyCounting.value());
    EXPECT_TRUE(view->askedForKeys());
    EXPECT_EQ(at(392, int(keyCardY) + 18), view->dark.rgb()) << "STOP";
    const int reopen = hitAt(*view, {60, keyCardY + 92 + 10 + 44 + 10});
    ASSERT_GE(reopen, 0) << "REOPEN ME";
    click(*view, {60, keyCardY + 92 + 10 + 44 + 10});
    EXPECT_EQ(Settings::resumeWelcome.stored(), 3);
    EXPECT_EQ(relaunches, 1);

    heard = true;
    look(*view);
    EXPECT_LT(hitAt(*view, {60, keyCardY + 92 + 10 + 44 + 10}), 0) << "no reopening once keys are heard";
    click(*view, {allowButton.x(), keyCardY + 20});
    EXPECT_FALSE(Settings::keyCounting.value()) << "STOP takes the consent back";

    // A fresh view shows no reopen hint for a consent given elsewhere.
    Settings::keyCounting.set(true);
    heard = false;
    auto fresh = open(3);
    EXPECT_EQ(fresh->hits().size(), size_t(3)) << "STOP, BACK, NEXT";
}

TEST_F(WelcomeViewTest, LanguageModelAnswerOrNone) {
    testchat::FakeServer server;
    scene->brain = std::make_unique<Brain>(Defaults::shared(), server.url());
    auto view = open(4);
    EXPECT_EQ(view->brainState(), WelcomeView::BrainState::checking);
    ASSERT_TRUE(testchat::spinUntil([&] { return view->brainState() != WelcomeView::BrainState::checking; }));
    EXPECT_EQ(view->brainState(), WelcomeView::BrainState::ready);
    EXPECT_EQ(view->brainLine(), "Oh. You're back.");
    ASSERT_EQ(server.seen.size(), size_t(1));
    EXPECT_TRUE(QString::fromUtf8(server.seen[0].body).contains(WelcomeView::brainQuestion()));
    look(*view);
    EXPECT_EQ(at(44, 160), PixelDraw::panel().rgb()) << "the answer's box";

    // Coming back asks again; no answer shows the fallback with LOOK AGAIN.
    server.respond = [](const testchat::FakeServer::Request&) {
        return testchat::FakeServer::Answer{500, "{}"};
    };
    view->go(3);
    view->go(4);
    ASSERT_TRUE(testchat::spinUntil([&] { return view->brainState() != WelcomeView::BrainState::checking; }));
    EXPECT_EQ(view->brainState(), WelcomeView::BrainState::missing);
    EXPECT_EQ(server.seen.size(), size_t(2));
    look(*view);
    EXPECT_EQ(at(44, 160), PixelDraw::backdrop().rgb());
    const int again = hitAt(*view, {60, 178});
    ASSERT_GE(again, 0) << "LOOK AGAIN";
    EXPECT_EQ(at(60, 178), PixelDraw::gold().rgb());
    click(*view, {60, 178});
    EXPECT_EQ(view->brainState(), WelcomeView::BrainState::checking);
    ASSERT_TRUE(testchat::spinUntil([&] { return server.seen.size() == 3; }));

    // Switched off, it answers at once with nothing.
    scene->brain->enabled = false;
    testchat::spinUntil([&] { return view->brainState() != WelcomeView::BrainState::checking; });
    view->go(5);
    view->go(4);
    EXPECT_EQ(view->brainState(), WelcomeView::BrainState::missing);
}

TEST_F(WelcomeViewTest, EverydaySwitchesFlipTheirSettings) {
    Settings::discord.set(false);
    Sound::shared().enabled = true;
    scene->mischief = true;
    bool online = false;
    int onlineCalls = 0;
    auto view = open(5);
    view->setOnlineVisits = [&](bool on) {
        Settings::onlineVisits.set(on); // as the visits do
        online = on;
        ++onlineCalls;
    };
    EXPECT_EQ(at(220 + 86 + 6, 104), PixelDraw::gold().rgb()) << "NORMAL for the 75 s gap";
    click(*view, {220 + 2 * 86 + 40, 110});
    EXPECT_EQ(scene->speech.chatGap, 10);
    EXPECT_EQ(Settings::chatGap.stored(), 10);
    EXPECT_EQ(at(220 + 2 * 86 + 6, 104), PixelDraw::gold().rgb());
    EXPECT_EQ(at(220 + 86 + 6, 104), view->dark.rgb());

    struct Row {
        const char* name;
        std::function<bool()> value;
    } rows[] = {
        {"sounds", [] { return Sound::shared().enabled && Settings::sounds.value(); }},
        {"mischief", [&] { return scene->mischief && Settings::mischief.value(); }},
        {"breaks", [] { return SettingsView::allowed("breaks"); }},
        {"onlineVisits", [&] { return online; }},
        {"discord", [] { return Settings::discord.value(); }},
    };
    const bool before[] = {true, true, true, false, false};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].name);
        const QPointF sw(392 + 41, 144 + 44 * i + 14);
        EXPECT_EQ(at(398, 144 + 44 * i + 6), (before[i] ? view->green : view->dark).rgb());
        click(*view, sw);
        EXPECT_EQ(rows[i].value(), !before[i]);
        EXPECT_EQ(at(398, 144 + 44 * i + 6), (before[i] ? view->dark : view->green).rgb());
        click(*view, sw);
        EXPECT_EQ(rows[i].value(), before[i]);
    }
    EXPECT_EQ(onlineCalls, 2);
}
