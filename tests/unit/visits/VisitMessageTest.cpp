#include "visits/VisitMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

std::optional<VisitMessage> decodeJson(const QJsonObject& o) {
    return VisitMessage::decode(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A knock whose note pads the record to exactly `size` bytes.
QByteArray knockOfSize(int size) {
    const QByteArray head = R"({"kind":"knock","note":")";
    const QByteArray tail = R"("})";
    return head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
}

TEST(VisitMessage, DecodeKeepsWithinSizeAndDropsWhatIsNotARecord) {
    EXPECT_TRUE(VisitMessage::decode(knockOfSize(4096)));
    EXPECT_FALSE(VisitMessage::decode(knockOfSize(4097)));

    for (const QByteArray& bad :
         {QByteArray(R"({"kind":"hello"})"), QByteArray(R"({"owner":"Sam"})"), QByteArray(R"({"kind":3})"),
          QByteArray(R"([{"kind":"knock"}])"), QByteArray("not json"), QByteArray(),
          QByteArray("\x00\xff\xfe", 3), QByteArray(R"({"kind":"knock")")})
        EXPECT_FALSE(VisitMessage::decode(bad)) << bad.toStdString();
}

TEST(VisitMessage, ABareKnockGetsEmptyTextAndTheDefaultPet) {
    const auto m = VisitMessage::decode(R"({"kind":"knock"})");
    ASSERT_TRUE(m);
    VisitMessage expected;
    expected.kind = "knock";
    expected.pet = "Pemmet";
    EXPECT_EQ(*m, expected);
}

TEST(VisitMessage, FieldsOfTheWrongTypeAreAbsent) {
    const auto m = VisitMessage::decode(R"({"kind":"knock","pet":7,"colour":"red","owner":"Sam",)"
                                        R"("accepted":"yes","shades":1,"events":["fed",3],"preset":"2",)"
                                        R"("unknown":{"x":1}})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->pet, "Pemmet");
    EXPECT_EQ(m->owner, "Sam");
    EXPECT_FALSE(m->colour);
    EXPECT_FALSE(m->accepted);
    EXPECT_FALSE(m->shades);
    EXPECT_FALSE(m->events);
    EXPECT_FALSE(m->preset);
}

TEST(VisitMessage, NumbersMustBeWholeAndFit) {
    struct Case {
        const char* json;
        std::optional<qint64> colour;
    };
    for (const Case& c : {Case{R"({"kind":"knock","colour":1e300})", std::nullopt},
                          Case{R"({"kind":"knock","colour":3.5})", std::nullopt},
                          Case{R"({"kind":"knock","colour":-1})", 0xFFFFFF},
                          Case{R"({"kind":"knock","colour":305419896})", 0x345678}, // 0x12345678
                          Case{R"({"kind":"knock","colour":7.0})", 7}}) {
        const auto m = VisitMessage::decode(c.json);
        ASSERT_TRUE(m) << c.json;
        EXPECT_EQ(m->colour, c.colour) << c.json;
    }
    for (const char* json : {R"({"kind":"home","preset":3.5})", R"({"kind":"home","preset":1e300})"})
        EXPECT_FALSE(VisitMessage::decode(json)->preset) << json;
}

TEST(VisitMessage, IdKeepsLettersNumbersAndHyphensUpTo40) {
    VisitMessage m;
    m.kind = "knock";
    m.id = "ab-12_cd.ef/ g٣\u00e9\U0001F600";
    EXPECT_EQ(m.cleaned().id, QString::fromUtf8("ab-12cdefg٣\u00e9"));
    m.id = QString(50, 'x');
    EXPECT_EQ(m.cleaned().id, QString(40, 'x'));
}

TEST(VisitMessage, TidyNameCountsCharactersNotCodeUnits) {
    struct Case {
        QString in;
        QString out;
    };
    const QString e = QString::fromUtf8("e\u0301"); // e and a combining acute: one character
    const Case cases[] = {
        {"  Gerald-Jr's!!  ", "Gerald-Jr's"},
        {"Zoë", "Zoë"},
        {"?!.,", ""},
        {QString(25, 'a'), QString(20, 'a')},
        {e.repeated(25), e.repeated(20)},
        {QString::fromUtf8("Pip\U0001F436\u200D\U0001F9BA"), "Pip"}, // emoji are not letters
        {QString::fromUtf8("\U0001D7D9\U0001D7DA"),
         QString::fromUtf8("\U0001D7D9\U0001D7DA")},          // astral digits
        {QString::fromUtf8("Ⅻ ½"), QString::fromUtf8("Ⅻ ½")}, // letter-like numbers
        {"a\tb\nc", "abc"},
        {QString(19, 'a') + "  b", QString(19, 'a') + " "}, // cut in the middle may end in a blank
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisitMessage::tidyName(c.in), c.out) << c.in.toStdString();

    VisitMessage m;
    m.kind = "answer";
    m.pet = "...";
    EXPECT_EQ(m.cleaned().pet, "Pemmet");
}

TEST(VisitMessage, TidyNoteMakesOneShortLine) {
    struct Case {
        std::optional<QString> in;
        std::optional<QString> out;
    };
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"hello\r\nthere", "hello there"},
        {"hello\tthere", "hellothere"},
        {" \t  \t", std::nullopt},
        {"a\u2028b\u0085c\x0b"
         "d",
         "a b c d"},
        {"  spaced\u00a0", "spaced"},
        {"bell\x07 and \x1b[2Jclear", "bell and [2Jclear"},
        {QString(200, 'n'), QString(140, 'n')},
        {family.repeated(150), family.repeated(140)},
        {"join\u200Dkept", "join\u200Dkept"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisitMessage::tidyNote(c.in), c.out) << c.in.value_or("<none>").toStdString();
}

TEST(VisitMessage, CleaningKeepsOnlyWhatTheTablesAllow) {
    QJsonObject o{{"kind", "home"},   {"hat", "crown"},
                  {"gift", "caviar"}, {"mischief", "none"},
                  {"took", "tv"},     {"entrance", "chimney"},
                  {"preset", 8},      {"events", QJsonArray{"fed", "danced", "shot"}}};
    auto m = decodeJson(o);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->hat, "crown");
    EXPECT_FALSE(m->gift);
    EXPECT_EQ(m->mischief, "none");
    EXPECT_FALSE(m->took);
    EXPECT_FALSE(m->entrance);
    EXPECT_FALSE(m->preset);
    EXPECT_EQ(m->events, QStringList({"fed", "shot"}));

    o["hat"] = "fez";
    o["gift"] = "coins";
    o["took"] = "goldbiscuit";
    o["entrance"] = "blackhole";
    o["preset"] = -1;
    QJsonArray fed;
    for (int i = 0; i < 15; ++i)
        fed.append("fed");
    o["events"] = fed;
    m = decodeJson(o);
    EXPECT_FALSE(m->hat);
    EXPECT_EQ(m->gift, "coins");
    EXPECT_EQ(m->took, "goldbiscuit");
    EXPECT_EQ(m->entrance, "blackhole");
    EXPECT_FALSE(m->preset);
    EXPECT_EQ(m->events, QStringList(12, "fed"));

    for (int preset : {0, 7}) {
        o["preset"] = preset;
        EXPECT_EQ(decodeJson(o)->preset, preset);
    }
}

TEST(VisitMessage, WireFormWritesOnlyPresentOptionals) {
    VisitMessage m;
    m.kind = "answer";
    m.pet = "Gerald";
    m.accepted = false;
    EXPECT_EQ(m.encode(), R"({"accepted":false,"id":"","kind":"answer","owner":"","pet":"Gerald"})");

    m.kind = "knock";
    m.colour = 0x6FD08A;
    m.events = QStringList{"fed"};
    m.dev = true;
    const QJsonObject o = QJsonDocument::fromJson(m.encode()).object();
    EXPECT_EQ(o.value("colour").toInteger(), 0x6FD08A);
    EXPECT_EQ(o.value("events").toArray(), QJsonArray{"fed"});
    EXPECT_TRUE(o.value("dev").toBool());
    EXPECT_EQ(o.size(), 8);
    EXPECT_EQ(VisitMessage::decode(m.encode()), m);
}

TEST(VisitMessage, FittedKeepsAnyCleanRecordWithinTheLineLimit) {
    // A character may carry hundreds of combining marks, so 140 characters can be far over 4096 bytes.
    const QString heavy = "a" + QString(300, QChar(0x0301));
    VisitMessage m;
    m.kind = "knock";
    m.note = heavy.repeated(140);
    m.owner = heavy.repeated(20);
    m.pet = heavy.repeated(20);
    m = m.cleaned();
    ASSERT_GT(m.encode().size(), 4096);
    const VisitMessage fitted = m.fitted();
    EXPECT_LE(fitted.encode().size(), 4096);
    EXPECT_TRUE(VisitMessage::decode(fitted.encode()));
    EXPECT_EQ(fitted.pet.left(1), "a");

    m.note = "short";
    m.owner = "Sam";
    m.pet = "Gerald";
    EXPECT_EQ(m.fitted(), m);
}

TEST(VisitMessage, PresetTextAndLabel) {
    EXPECT_EQ(VisitMessage::presetText(3), "Lovely to meet you.");
    EXPECT_EQ(VisitMessage::presetText(0), "Hello from next door.");
    EXPECT_EQ(VisitMessage::presetText(7), "He was no trouble at all.");
    EXPECT_FALSE(VisitMessage::presetText(8));
    EXPECT_FALSE(VisitMessage::presetText(-1));
    EXPECT_FALSE(VisitMessage::presetText(std::nullopt));

    VisitMessage m;
    m.pet = "Gerald";
    EXPECT_EQ(m.label(), "Gerald");
    m.owner = "Sam";
    EXPECT_EQ(m.label(), "Sam's Gerald");
}

TEST(VisitMessage, TablesHoldTheirPrices) {
    QStringList gifts;
    for (const auto& g : VisitMessage::gifts())
        gifts << QStringLiteral("%1 %2 %3").arg(g.key, g.label).arg(g.cost);
    EXPECT_EQ(gifts,
              QStringList({"biscuit BISCUIT 50", "pint PINT 120", "dinner DINNER 200", "coins COINS 100"}));
    QStringList pranks;
    for (const auto& p : VisitMessage::pranks())
        pranks << QStringLiteral("%1 %2 %3").arg(p.key, p.label).arg(p.cost);
    EXPECT_EQ(pranks, QStringList({"none BE NICE 0", "snowball SNOWBALL 0", "nick NICK SOMETHING 0",
                                   "shoot SHOOT THEIR ZIB 100"}));
}

} // namespace
