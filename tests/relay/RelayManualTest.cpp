#include "relay/RelayOptions.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

// The relay's manual describes every option its --help lists: an option added to one and not the other
// is caught here.
TEST(RelayManual, NamesEveryOptionOfTheHelp) {
    QFile file(QStringLiteral(PEMMET_SOURCE_DIR "/resources/install/pemmet-relay.1.in"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The manual writes "\-" for a dash.
    const QString manual = QString::fromUtf8(file.readAll()).remove(QLatin1Char('\\'));
    QStringList options;
    static const QRegularExpression option(QStringLiteral("^  (--[a-z-]+)"),
                                           QRegularExpression::MultilineOption);
    for (const auto& m : option.globalMatch(RelayOptions::usage()))
        options << m.captured(1);
    EXPECT_GE(options.size(), 11) << "the help's options were not found";
    for (const QString& name : options)
        EXPECT_TRUE(manual.contains(QRegularExpression(QStringLiteral("\\n\\.BI? %1\\b").arg(name))))
            << name.toStdString() << " has no entry in the manual";
}
