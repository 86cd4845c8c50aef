#include "services/AudioModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QStringList>
#include <mutex>

Q_LOGGING_CATEGORY(lcAudio, "pemmet.audio")

QStringList AudioModule::places(const QString& programDir) {
    // Beside the program in the build, in its private folder once installed.
    QStringList places = {programDir,
                          QDir::cleanPath(programDir + QStringLiteral("/" PEMMET_AUDIO_RELATIVE_DIR))};
    // The tests and benchmarks of this build run from folders of their own inside it. Installed
    // programs never look there: the folder may be gone, or be someone else's.
    const QString build = QStringLiteral(PEMMET_AUDIO_MODULE_DIR);
    if (programDir.startsWith(build + QLatin1Char('/'))) places << build;
    return places;
}

const AudioModule* AudioModule::shared() {
    static std::once_flag once;
    static const AudioModule* module = nullptr;
    std::call_once(once, [] {
        const QStringList places = AudioModule::places(
            QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2));
        QString errors;
        for (const QString& place : places) {
            // Never unloaded: players and the speech engine stay in use until exit. A QLibrary that
            // goes away leaves its library loaded (only unload() takes it out).
            QLibrary library(place + QStringLiteral("/pemmet_audio"));
            library.setLoadHints(QLibrary::PreventUnloadHint);
            auto entry =
                reinterpret_cast<decltype(&pemmet_audio_module)>(library.resolve("pemmet_audio_module"));
            if (entry) {
                module = entry();
                return;
            }
            errors += QLatin1Char(' ') + library.errorString();
        }
        qCWarning(lcAudio).noquote() << "no sound or speech: the audio module cannot be loaded:" << errors;
    });
    return module;
}
