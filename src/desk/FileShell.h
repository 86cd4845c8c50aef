#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace desk {

// Showing a written file to the user and putting a picture on the clipboard.
class FileShell {
public:
    virtual ~FileShell() = default;

    // The process-wide shell, made on first use: the desktop's own.
    static FileShell& shared();
    // Replaces the shared shell (tests). A null pointer goes back to the desktop's own on next use.
    static void install(std::unique_ptr<FileShell> shell);

    // Shows the file selected in the file manager, or at least opens its folder.
    virtual void reveal(const QString& path) = 0;
    // Replaces the clipboard's contents with the picture.
    virtual void copyImage(const QImage& image) = 0;
};

// The freedesktop file manager interface over the session bus (FileManager1.ShowItems); when nothing
// answers it, the folder is opened with the desktop's handler for folders. The clipboard is the
// application's.
class DesktopFileShell final : public FileShell {
public:
    void reveal(const QString& path) override;
    void copyImage(const QImage& image) override;
};

// Remembers what it was asked to do.
class PretendFileShell final : public FileShell {
public:
    void reveal(const QString& path) override { revealed.push_back(path); }
    void copyImage(const QImage& image) override { copied.push_back(image); }

    QStringList revealed;
    std::vector<QImage> copied;
};

} // namespace desk
