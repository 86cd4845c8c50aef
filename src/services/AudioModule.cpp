#include "services/AudioModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <QStringList>
#include <mutex>

Q_LOGGING_CATEGORY(lcAudio, "pemmet.audio")

const AudioModule* AudioModule::shared() {
    static std::once_flag once;
    static const AudioModule* module = nullptr;
    std::call_once(once, [] {
        // Beside the program, else where this build put it (the tests run from a folder of their own).
        QStringList places;
        if (QCoreApplication::instance()) places << QCoreApplication::applicationDirPath();
        places << QStringLiteral(PEMMET_AUDIO_MODULE_DIR);
        QString errors;
        for (const QString& place : places) {
            // Never unloaded: players and the speech engine stay in use until exit.
            auto* library = new QLibrary(place + QStringLiteral("/pemmet_audio"));
            library->setLoadHints(QLibrary::PreventUnloadHint);
            auto entry =
                reinterpret_cast<decltype(&pemmet_audio_module)>(library->resolve("pemmet_audio_module"));
            if (entry) {
                module = entry();
                return;
            }
            errors += QLatin1Char(' ') + library->errorString();
            delete library;
        }
        qCWarning(lcAudio).noquote() << "no sound or speech: the audio module cannot be loaded:" << errors;
    });
    return module;
}
