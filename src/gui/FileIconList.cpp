#include "gui/FileIconList.h"

#include "restore/RestoreTree.h"

#include <QFileIconProvider>

namespace quorvel {

FileIconList::FileIconList() {
    // Under a bare window manager no desktop names an icon theme, and Qt's
    // default has no icons for file types: every file would look the same.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1StringView("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    images_.append(QFileIconProvider().icon(QAbstractFileIconProvider::Folder));
}

int FileIconList::FileIconIndex(const QString& fileName) {
    const QString extension = FileExtension(fileName);
    const auto cached = iconCache_.find(extension);
    if (cached != iconCache_.end())
        return cached->second;
    const int index = int(images_.size());
    images_.append(IconForExtension(extension));
    iconCache_.emplace(extension, index);
    return index;
}

QIcon FileIconList::Icon(int index) const {
    return index >= 0 && index < images_.size() ? images_[index] : QIcon();
}

QIcon FileIconList::IconForExtension(const QString& extension) const {
    // The type of a plain file with that extension, by its name only (the
    // type database does not take a name that is nothing but ".txt").
    const QMimeType type = mimeTypes_.mimeTypeForFile(QStringLiteral("file") + extension,
                                                      QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    return icon;
}

} // namespace quorvel
