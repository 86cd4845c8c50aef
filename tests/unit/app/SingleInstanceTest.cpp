#include "app/SingleInstance.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Puts XDG_RUNTIME_DIR back afterwards.
struct RuntimeVariable {
    QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    ~RuntimeVariable() {
        if (wasSet)
            qputenv("XDG_RUNTIME_DIR", saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
};

TEST(SingleInstance, TheLockLivesInTheSessionsRuntimeFolder) {
    RuntimeVariable restore;
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(SingleInstance::lockPath(), runtime.path() + "/Pemmet.lock");
    const QString fallback = QDir::tempPath() + QStringLiteral("/Pemmet-%1.lock").arg(::getuid());
    for (const char* value : {"", "relative/run", "/no/such/folder"}) {
        qputenv("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(SingleInstance::lockPath(), fallback) << value;
    }
}

TEST(SingleInstance, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    RuntimeVariable restore;
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    auto first = std::make_unique<SingleInstance>();
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire()); // asking again keeps it
    SingleInstance second;
    EXPECT_FALSE(second.acquire());
    first.reset();
    EXPECT_TRUE(second.acquire());
}

} // namespace
