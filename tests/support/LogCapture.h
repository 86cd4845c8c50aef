#pragma once

// Collects the program's own warnings ("pemmet.*" categories) for as long as it lives.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testlog {

class LogCapture {
public:
    LogCapture() {
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines; // "<category>: <message>"

    // How many lines hold every one of `parts`.
    int count(std::initializer_list<QString> parts) const {
        int n = 0;
        for (const QString& line : lines) {
            bool all = true;
            for (const QString& part : parts)
                all = all && line.contains(part);
            n += all;
        }
        return n;
    }

private:
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (current() && context.category && qstrncmp(context.category, "pemmet.", 7) == 0)
            current()->lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    }

    QtMessageHandler previous_ = nullptr;
};

} // namespace testlog
