#include "unit/ui/VisitViewFixture.h"

#include "kit/Fonts.h"
#include "visits/VisitMessage.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using Kind = VisitView::Mode::Kind;

const QRectF cancelButton(452, 378, 100, 34), sendHim(564, 378, 108, 34);
const QRectF justWave(420, 378, 120, 34), sendIt(552, 378, 120, 34);
const QRectF closeButton(572, 378, 100, 34), older(340, 378, 100, 34), newer(452, 378, 108, 34);
const QRectF back(44, 131, 44, 30), on(632, 131, 44, 30);

// The gift row's pills at y 212 and the prank row's at y 290, laid out from x 48 with gaps of 8.
std::vector<QRectF> row(const QStringList& labels, double y) {
    std::vector<QRectF> out;
    double x = 48;
    for (const QString& label : labels) {
        out.emplace_back(x, y, PixelFont::width(label, 2) + 24, 30);
        x += out.back().width() + 8;
    }
    return out;
}
const QStringList giftLabels{"NOTHING", "BISCUIT 50", "PINT 120", "DINNER 200", "COINS 100"};
const QStringList prankLabels{"BE NICE", "SNOWBALL", "NICK SOMETHING", "SHOOT THEIR ZIB 100"};

class VisitViewTest : public VisitViewFixture {};

} // namespace

TEST_F(VisitViewTest, PackForAFriendShowsTheNoteFieldPillsAndFooter) {
    auto view = open(VisitView::Mode::pack(gerald()));
    EXPECT_EQ(view->size(), QSize(720, 440));
    EXPECT_EQ(image.pixel(2, 2), PixelDraw::backdrop().rgb());
    EXPECT_TRUE(shows("SEND HIM VISITING", 48, 36, 4, PixelDraw::gold()));
    EXPECT_TRUE(shows("TO SAM'S GERALD", 48, 72, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("A POSTCARD TO TAKE", 48, 108, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("140 LEFT", 672 - PixelFont::width("140 LEFT", 2), 108, 2, PixelDraw::muted()));

    // The one text field, in the monospaced bold stand-in, cream on ink, over an ink block.
    QLineEdit& field = *view->field;
    EXPECT_FALSE(field.isHidden());
    EXPECT_EQ(field.geometry(), QRect(48, 134, 624, 24));
    EXPECT_EQ(field.placeholderText(), "a few words for the postcard");
    EXPECT_EQ(field.font().family(), kit::Fonts::family("Menlo-Bold"));
    EXPECT_EQ(field.font().pixelSize(), 15);
    EXPECT_TRUE(field.font().bold());
    EXPECT_FALSE(field.hasFrame());
    EXPECT_EQ(field.palette().color(QPalette::Text), PixelDraw::cream());
    EXPECT_EQ(image.pixel(44, 140), PixelDraw::ink().rgb()) << "the box around the field";
    EXPECT_EQ(image.pixel(600, 146), PixelDraw::ink().rgb()) << "the empty field itself";

    const auto gifts = row(giftLabels, 212);
    const auto pranks = row(prankLabels, 290);
    for (const auto& r : gifts)
        EXPECT_TRUE(hasHit(*view, r)) << r.x();
    for (const auto& r : pranks)
        EXPECT_TRUE(hasHit(*view, r)) << r.x();
    EXPECT_EQ(face(gifts[0]), PixelDraw::gold().rgb()) << "NOTHING is chosen";
    EXPECT_EQ(face(gifts[1]), dark.rgb());
    EXPECT_EQ(face(pranks[0]), PixelDraw::gold().rgb()) << "BE NICE is chosen";
    EXPECT_TRUE(shows("A GIFT TO TAKE", 48, 190, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("WHILE HE'S THERE", 48, 268, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("FREE", 48, 390, 2, PixelDraw::muted()));
    EXPECT_TRUE(hasHit(*view, cancelButton));
    EXPECT_EQ(face(sendHim), green.rgb());
}

TEST_F(VisitViewTest, PackCountsGiftAndPrankAndSendsOnlyWhatCanBePaid) {
    scene->typing.points = 120;
    auto view = open(VisitView::Mode::pack(gerald()));
    const auto gifts = row(giftLabels, 212);
    const auto pranks = row(prankLabels, 290);
    press(*view, gifts[1]);
    press(*view, pranks[3]);
    EXPECT_EQ(view->gift, std::optional<QString>("biscuit"));
    EXPECT_EQ(view->prank, "shoot");
    EXPECT_EQ(face(gifts[1]), PixelDraw::gold().rgb());
    EXPECT_TRUE(shows("COSTS 150 OF YOUR 120 POINTS", 48, 390, 2, pink));
    EXPECT_EQ(face(sendHim), dark.rgb());
    press(*view, sendHim);
    EXPECT_TRUE(trips.empty()) << "short of points: the greyed button does nothing";

    scene->typing.points = 150;
    render(*view);
    EXPECT_TRUE(shows("COSTS 150 OF YOUR 150 POINTS", 48, 390, 2, PixelDraw::muted()));
    view->field->insert("see you soon");
    tripAccepted = false;
    press(*view, sendHim);
    ASSERT_EQ(trips.size(), 1u);
    EXPECT_EQ(closes, 0) << "refused by the scene: the dialog stays open";
    tripAccepted = true;
    press(*view, sendHim);
    ASSERT_EQ(trips.size(), 2u);
    EXPECT_EQ(trips[1].to, gerald());
    EXPECT_EQ(trips[1].note, std::optional<QString>("see you soon"));
    EXPECT_EQ(trips[1].gift, std::optional<QString>("biscuit"));
    EXPECT_EQ(trips[1].prank, std::optional<QString>("shoot"));
    EXPECT_EQ(trips[1].preset, std::nullopt);
    EXPECT_EQ(closes, 1);

    press(*view, gifts[0]);
    EXPECT_EQ(view->gift, std::nullopt) << "NOTHING clears the gift";
    press(*view, cancelButton);
    EXPECT_EQ(closes, 2);
}

TEST_F(VisitViewTest, PackForAStrangerOffersTheCardRingInsteadOfTheField) {
    VisitNet::Peer stranger;
    stranger.stranger = true;
    auto view = open(VisitView::Mode::pack(stranger));
    EXPECT_TRUE(view->field->isHidden());
    EXPECT_TRUE(shows("TO WHOEVER'S DOOR IS OPEN", 48, 72, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("NO CARD", 100, 141, 2, PixelDraw::muted()));
    EXPECT_EQ(face(back), dark.rgb());
    press(*view, on);
    EXPECT_EQ(view->preset, std::optional<qint64>(0));
    EXPECT_TRUE(shows(VisitMessage::presets()[0], 100, 141, 2, PixelDraw::cream()));
    press(*view, sendHim);
    ASSERT_EQ(trips.size(), 1u);
    EXPECT_EQ(trips[0].note, std::optional<QString>("")) << "the hidden field's empty text";
    EXPECT_EQ(trips[0].preset, std::optional<qint64>(0));
}

TEST(VisitViewRules, CardRingHasNinePlaces) {
    EXPECT_EQ(VisitView::stepPreset(std::nullopt, +1), std::optional<qint64>(0));
    EXPECT_EQ(VisitView::stepPreset(std::nullopt, -1), std::optional<qint64>(7));
    EXPECT_EQ(VisitView::stepPreset(7, +1), std::nullopt);
    EXPECT_EQ(VisitView::stepPreset(0, -1), std::nullopt);
    for (int step : {-1, +1})
        for (std::optional<qint64> start : {std::optional<qint64>(), std::optional<qint64>(3)}) {
            std::optional<qint64> at = start;
            for (int i = 0; i < 9; ++i)
                at = VisitView::stepPreset(at, step);
            EXPECT_EQ(at, start) << step;
        }
}

TEST(VisitViewRules, WrapsByCharactersAndLeavesLongWordsWhole) {
    const QString sixty(60, 'W');
    EXPECT_EQ(VisitView::wrap(sixty, 50), QStringList{sixty});
    EXPECT_EQ(VisitView::wrap("  a  bb   ccc ", 4), (QStringList{"a bb", "ccc"}));
    EXPECT_EQ(VisitView::wrap("", 50), QStringList());
    // Characters, not UTF-16 units: five accented letters (ten units) and a blank fit in seven.
    const QString accented = QString("e\u0301").repeated(5);
    EXPECT_EQ(VisitView::wrap(accented + " x", 7), QStringList{accented + " x"});
}

TEST_F(VisitViewTest, NoteIsCutToItsFirst140Characters) {
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7"); // one character, four units
    const QString accent("e\u0301");                                            // one character, two units
    const struct {
        QString pasted;
        QString kept;
    } cases[] = {
        {QString(200, 'a'), QString(140, 'a')},
        {QString(139, 'a') + flag + "bcd", QString(139, 'a') + flag},
        {QString(139, 'a') + accent + accent, QString(139, 'a') + accent},
        {QString(140, 'a'), QString(140, 'a')},
    };
    for (const auto& c : cases) {
        auto view = open(VisitView::Mode::reply("Rex", false));
        QGuiApplication::clipboard()->setText(c.pasted);
        view->field->paste();
        EXPECT_EQ(view->field->text(), c.kept) << c.pasted.size();
        render(*view);
        EXPECT_TRUE(shows("0 LEFT", 672 - PixelFont::width("0 LEFT", 2), 108, 2, PixelDraw::muted()));
    }
    auto view = open(VisitView::Mode::pack(gerald()));
    view->field->insert(flag + "hi");
    render(*view);
    EXPECT_TRUE(shows("137 LEFT", 672 - PixelFont::width("137 LEFT", 2), 108, 2, PixelDraw::muted()));
}

TEST_F(VisitViewTest, ReplyCountsOnlyTheGift) {
    scene->typing.points = 60;
    auto view = open(VisitView::Mode::reply("Sam's Rex", false));
    EXPECT_TRUE(shows("SAM'S REX IS HEADING HOME. SEND SOMETHING BACK?", 48, 72, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("A NOTE FOR HIM TO CARRY", 48, 108, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("A GIFT FOR THE ROAD", 48, 190, 2, PixelDraw::muted()));
    EXPECT_FALSE(hasHit(*view, row(prankLabels, 290)[0])) << "no prank row";
    view->prank = "shoot";
    press(*view, row(giftLabels, 212)[1]);
    EXPECT_EQ(view->cost(), 50);
    EXPECT_TRUE(shows("COSTS 50 OF YOUR 60 POINTS", 48, 390, 2, PixelDraw::muted()));
    EXPECT_EQ(face(sendIt), green.rgb());
    view->field->insert("ta");
    press(*view, sendIt);
    EXPECT_EQ(replies, (std::vector<Reply>{{"ta", "biscuit", std::nullopt}}));
    EXPECT_TRUE(view->answered);
    EXPECT_EQ(closes, 1);
    view->dismissed();
    EXPECT_EQ(replies.size(), 1u) << "answered: closing sends nothing more";
}

TEST_F(VisitViewTest, ReplyThatCannotPayWaitsAndJustWaveSendsThePlainReply) {
    scene->typing.points = 10;
    auto view = open(VisitView::Mode::reply("a stranger", true));
    EXPECT_TRUE(view->field->isHidden());
    EXPECT_TRUE(shows("A CARD FOR HIM TO CARRY", 48, 108, 2, PixelDraw::muted()));
    press(*view, row(giftLabels, 212)[1]);
    EXPECT_EQ(face(sendIt), dark.rgb());
    EXPECT_TRUE(shows("COSTS 50 OF YOUR 10 POINTS", 48, 390, 2, pink));
    press(*view, sendIt);
    EXPECT_TRUE(replies.empty());
    EXPECT_FALSE(view->answered);
    press(*view, justWave);
    EXPECT_EQ(replies, (std::vector<Reply>{{std::nullopt, std::nullopt, std::nullopt}}));
    EXPECT_EQ(closes, 1);
}

TEST_F(VisitViewTest, WithoutTheSceneNothingIsSentAndPointsCountAsNone) {
    auto view = open(VisitView::Mode::reply("Rex", false));
    scene.reset();
    render(*view);
    EXPECT_TRUE(shows("FREE", 48, 390, 2, PixelDraw::muted()));
    press(*view, sendIt);
    EXPECT_TRUE(replies.empty());
    EXPECT_TRUE(view->answered);
    EXPECT_EQ(closes, 1);
    auto pack = open(VisitView::Mode::pack(gerald()));
    press(*pack, sendHim);
    EXPECT_TRUE(trips.empty());
}

TEST_F(VisitViewTest, AlbumPagesThroughTheKeptCards) {
    const QDateTime date(QDate(2024, 3, 9), QTime(12, 0));
    cards = {{"", "Fido", "first", date, std::nullopt},
             {"Ann", "Pip", "second", date, std::nullopt},
             {"Sam", "Gerald", QString(12, 'x').append(" ").repeated(12).trimmed(), date, 0x6FD08A}};
    auto view = open(VisitView::Mode::cards(2));
    EXPECT_TRUE(shows("POSTCARDS", 48, 36, 4, PixelDraw::gold()));
    EXPECT_TRUE(shows("3 OF 3", 48, 390, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("FROM SAM AND GERALD", 74, 302, 2, PixelDraw::ink()));
    EXPECT_TRUE(shows("9 MAR 2024", 74, 322, 2, QColor::fromRgbF(0.5f, 0.42f, 0.4f)));
    EXPECT_EQ(face(QRectF(48, 84, 624, 270)), PixelDraw::cream().rgb());
    EXPECT_EQ(face(QRectF(544, 106, 100, 104)), PixelDraw::panel().rgb()) << "the portrait";
    // Twelve words of 12 wrap three to a line: four lines; only what fits is drawn.
    EXPECT_TRUE(shows(QString(12, 'x').append(" ").repeated(3).trimmed(), 74, 112, 2, PixelDraw::ink()));
    EXPECT_TRUE(hasHit(*view, older));
    EXPECT_FALSE(hasHit(*view, newer));
    press(*view, older);
    press(*view, older);
    EXPECT_TRUE(shows("1 OF 3", 48, 390, 2, PixelDraw::muted()));
    EXPECT_TRUE(shows("FROM FIDO", 74, 302, 2, PixelDraw::ink()));
    ASSERT_EQ(view->hits().size(), 2u) << "NEWER and CLOSE only";
    EXPECT_TRUE(hasHit(*view, newer));
    press(*view, closeButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(VisitViewTest, AlbumShowsAtMostNineLinesOfANote) {
    QStringList words;
    for (int i = 0; i < 12; ++i)
        words << QString(48, QChar('a' + i));
    cards = {{"Sam", "Gerald", words.join(' '), QDateTime::currentDateTime(), std::nullopt}};
    auto view = open(VisitView::Mode::cards(0));
    EXPECT_TRUE(shows(words[8], 74, 112 + 8 * 20, 2, PixelDraw::ink()));
    for (int x = 74; x < 600; ++x)
        for (int y = 292; y < 302; ++y)
            ASSERT_NE(image.pixel(x, y), PixelDraw::ink().rgb()) << "a tenth line at " << x << "," << y;
}

TEST_F(VisitViewTest, AlbumOutsideItsCardsShowsTheEmptyPage) {
    for (int count : {0, 2}) {
        cards.assign(size_t(count),
                     Postcard{"Sam", "Gerald", "hi", QDateTime::currentDateTime(), std::nullopt});
        for (int index : {-1, count}) {
            auto view = open(VisitView::Mode::cards(index));
            EXPECT_TRUE(shows("NONE YET. SEND HIM VISITING AND SEE WHAT COMES BACK.", 48, 100, 2,
                              PixelDraw::muted()));
            ASSERT_EQ(view->hits().size(), 1u);
            EXPECT_TRUE(hasHit(*view, closeButton));
            EXPECT_EQ(face(closeButton), PixelDraw::gold().rgb());
        }
    }
}
