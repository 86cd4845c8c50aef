#include "services/FileRead.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The cap bounds what is read, never what is set aside: a file of a few bytes under a cap of a terabyte
// reads as well as under a cap of its own size, and one byte over the cap is refused.
TEST(FileRead, TheCapRefusesLargerFilesAndReservesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("hello.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    struct Case {
        qint64 cap;
        FileRead::Result::Outcome outcome;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {qint64(1) << 40, FileRead::Result::Outcome::read, "hello"},
        {5, FileRead::Result::Outcome::read, "hello"},
        {4, FileRead::Result::Outcome::tooLarge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        const FileRead::Result r = FileRead::read(path, c.cap);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.bytes, c.bytes);
    }
}

} // namespace
