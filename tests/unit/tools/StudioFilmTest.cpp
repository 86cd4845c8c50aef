#include "tools/Studio.h"

#include "support/RunPemmet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The program in a private home: nothing of the user's settings, data or desktop is touched.
class Film : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        env.insert("HOME", home.path());
        env.insert("TMPDIR", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("PEMMET_TRACE");
        out = home.path() + "/film";
        ASSERT_TRUE(QDir().mkpath(out));
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString out;
};

// The program run like testprogram::runPemmet, with room for a whole film on a slow machine.
testprogram::Outcome film(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PEMMET_BINARY), args);
    testprogram::Outcome r;
    if (!p.waitForFinished(900000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString ffprobe(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(Film, ListsTheShortsAndRefusesHalfAsks) {
    const auto list = testprogram::runPemmet({"--film", "list"}, env);
    EXPECT_EQ(list.code, 0);
    EXPECT_EQ(list.out, Studio::listing().toUtf8());
    EXPECT_EQ(list.out.count('\n'), 18);

    const auto noFolder = testprogram::runPemmet({"--film", "yeet"}, env);
    EXPECT_EQ(noFolder.code, 1);
    EXPECT_EQ(noFolder.out, QByteArray());
    EXPECT_EQ(noFolder.err, QByteArray());
    const auto unknown = testprogram::runPemmet({"--film", "nope", out}, env);
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "No short called nope.\n");
    EXPECT_TRUE(QDir(out).isEmpty());
}

// Without ffmpeg on PATH: one line saying so, a failing exit, and nothing in the folder.
TEST_F(Film, WithoutFfmpegSaysSoAndLeavesNothing) {
    QTemporaryDir emptyBin;
    env.insert("PATH", emptyBin.path());
    const auto run = testprogram::runPemmet({"--film", "yeet", out}, env);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_EQ(run.err, "ffmpeg would not start: there is no ffmpeg on PATH (install the ffmpeg package)\n");
    EXPECT_TRUE(QDir(out).isEmpty())
        << QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(' ').toStdString();
}

// The shortest short, filmed with the real ffmpeg: a 2160 x 3840 H.264 video of 510 frames at 60 fps,
// the logs timed by the film clock, the meta file and the end card.
TEST_F(Film, FilmsAShortIntoARealVideo) {
    ASSERT_FALSE(QStandardPaths::findExecutable("ffmpeg").isEmpty())
        << "ffmpeg is needed (scripts/packages.sh)";
    ASSERT_FALSE(QStandardPaths::findExecutable("ffprobe").isEmpty())
        << "ffprobe is needed (scripts/packages.sh)";
    env.insert("PEMMET_TRACE", "1");
    QElapsedTimer took;
    took.start();
    const auto run = film({"--film", "yeet", out}, env);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "filmed yeet: 510 frames\n");
    std::printf("filming 510 frames took %.1f s\n", took.elapsed() / 1000.0);

    const QString video = out + "/master.mp4";
    const QString probe = ffprobe({"-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "stream=codec_name,width,height,r_frame_rate,nb_frames,duration,pix_fmt",
                                   "-of", "default=noprint_wrappers=1", video});
    EXPECT_TRUE(probe.contains("codec_name=h264\n")) << probe.toStdString();
    EXPECT_TRUE(probe.contains("width=2160\nheight=3840\n")) << probe.toStdString();
    EXPECT_TRUE(probe.contains("pix_fmt=yuv420p\n")) << probe.toStdString();
    EXPECT_TRUE(probe.contains("r_frame_rate=60/1\n")) << probe.toStdString();
    EXPECT_TRUE(probe.contains("nb_frames=510\n")) << probe.toStdString();
    EXPECT_TRUE(probe.contains("duration=8.500000\n")) << probe.toStdString();

    // The trace: one line every 20 frames, from the clock 0.
    const QStringList trace = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts).filter(" mode=");
    ASSERT_EQ(trace.size(), 26); // frames 0, 20, ... 500
    // He stands where the studio put him; what he does there is his own choice.
    EXPECT_TRUE(trace[0].startsWith("0.00 mode=")) << trace[0].toStdString();
    EXPECT_TRUE(
        trace[0].contains(" pos=(270,102) vel=(0,0) hidden=0 alpha=1.0 cannon=none holds=0 fireAt=nil"))
        << trace[0].toStdString();
    EXPECT_TRUE(trace[5].startsWith("1.67 mode=grabbed ")) << trace[5].toStdString();

    // He is picked up at 1.6 s and says so; the line is his.
    QFile says(out + "/says.txt");
    ASSERT_TRUE(says.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(says.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith("him\t1.600\t")) << lines[0].toStdString();
    for (const QString& line : lines)
        EXPECT_EQ(line.split('\t').size(), 3) << line.toStdString();
    QFile sounds(out + "/sounds.txt");
    ASSERT_TRUE(sounds.open(QIODevice::ReadOnly));
    const QStringList effects = QString::fromUtf8(sounds.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(effects.isEmpty());
    EXPECT_TRUE(effects.contains("blip 1.600")) << "his speech sound as he is picked up";

    QFile metaFile(out + "/meta.json");
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    const QJsonObject meta = QJsonDocument::fromJson(metaFile.readAll()).object();
    EXPECT_EQ(meta["name"].toString(), "yeet");
    EXPECT_EQ(meta["title"].toString(), "Put Me Down");
    EXPECT_EQ(meta["length"].toDouble(), 8.5);
    EXPECT_EQ(meta["tune"].toInt(), 0);
    EXPECT_EQ(meta["closeUps"].toArray(), (QJsonArray{QJsonArray{0.8, 8.5, 270, 369, 1.3}}));
    EXPECT_EQ(meta["music"].toArray(), (QJsonArray{QJsonArray{0, 1.6, 1.0}, QJsonArray{6.2, 8.5, 0.6}}));
    EXPECT_EQ(meta["drone"].toDouble(), -1);

    const QImage card(out + "/endcard.png");
    ASSERT_EQ(card.size(), QSize(1080, 1920));
    EXPECT_EQ(card.pixelColor(5, 5).alpha(), 0) << "transparent where nothing is drawn";
    EXPECT_EQ(card.pixelColor(540, 1200), Qt::white) << "the button";
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/config/Pemmet/defaults.json"))
        << "no user settings written";
}
