#pragma once

#include <QIcon>
#include <QList>
#include <QMimeDatabase>
#include <QString>

#include <map>

namespace quorvel {

// The images of the restore tree: image 0 is the folder icon, every further
// one the icon of a file extension, added the first time the extension is
// met. Icons come from the desktop's icon theme by name alone; no file is
// ever looked at.
class FileIconList {
public:
    static constexpr int kFolderImage = 0;

    FileIconList();

    // The image of a file by its name's extension (FileExtension: from the
    // last ".", compared exactly); added to the list when it is new.
    int FileIconIndex(const QString& fileName);

    QIcon Icon(int index) const;
    int Count() const { return int(images_.size()); }
    // Extension → image, in the extensions' order.
    const std::map<QString, int>& IconCache() const { return iconCache_; }

private:
    QIcon IconForExtension(const QString& extension) const;

    QList<QIcon> images_;
    std::map<QString, int> iconCache_;
    QMimeDatabase mimeTypes_;
};

} // namespace quorvel
