// Opens plain top-level windows and keeps them open until it is killed, for benchmarks that need a
// crowded desktop. Usage: open_windows [COUNT] (default 100).
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    std::vector<std::unique_ptr<QWindow>> windows;
    for (int i = 0; i < count; ++i) {
        auto w = std::make_unique<QWindow>();
        w->setTitle(QStringLiteral("window %1").arg(i));
        w->setGeometry(20 + (i % 10) * 170, 20 + (i / 10 % 10) * 95, 320, 200);
        w->show();
        windows.push_back(std::move(w));
    }
    return app.exec();
}
