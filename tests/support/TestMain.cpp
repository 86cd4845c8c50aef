#include <QApplication>
#include <gtest/gtest.h>

// One QApplication for the whole test binary: fonts, images and widgets need it. Headless tests run
// with the offscreen platform unless the environment chose one.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
