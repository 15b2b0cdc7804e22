#include "gui/WidgetPrompts.h"

#include "gui/ChangeDiskDlg.h"
#include "gui/DlgYesOrNo.h"
#include "platform/FileSystem.h"
#include "platform/VolumeTable.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

namespace quorvel {

namespace {

struct ButtonText {
    PromptButton button;
    QMessageBox::StandardButton standard;
    const char* text;
};

constexpr ButtonText kButtons[] = {
    {Yes, QMessageBox::Yes, "是(&Y)"},
    {No, QMessageBox::No, "否(&N)"},
    {YesToAll, QMessageBox::YesToAll, "全部是(&A)"},
    {NoToAll, QMessageBox::NoToAll, "全部否(&O)"},
    {Retry, QMessageBox::Retry, "重试(&R)"},
    {Ok, QMessageBox::Ok, "确定"},
    {Cancel, QMessageBox::Cancel, "取消"},
};

QMessageBox::Icon ToIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Wide enough for what the columns hold in Chinese: the date and time in
// full, the type without cutting.
void WidenChooserColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    const QFontMetrics metrics(view->font());
    const int em = metrics.horizontalAdvance(QLatin1Char('M'));
    const int typeWidth = metrics.horizontalAdvance(QStringLiteral("文件夹")) + 2 * em;
    header->setMinimumSectionSize(typeWidth);
    header->resizeSection(0, em * 20);
    header->resizeSection(2, typeWidth);
    header->resizeSection(3,
                          metrics.horizontalAdvance(QStringLiteral("2024/12/31 23:59")) + 2 * em);
    dialog.resize(qMax(dialog.width(), header->length() + em * 16), dialog.height());
}

} // namespace

QWidget* WidgetPrompts::Owner() const {
    // A dialog that asks something of its own stacks its questions over
    // itself, not over the console behind it.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return parent_;
}

PromptButton WidgetPrompts::ShowMessage(const PromptRequest& request) {
    QMessageBox box(ToIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    Owner());
    box.setWindowFlag(Qt::WindowStaysOnTopHint, request.topmost);
    for (const ButtonText& entry : kButtons) {
        if ((request.buttons & entry.button) == 0)
            continue;
        QPushButton* button = box.addButton(entry.standard);
        button->setText(QString::fromUtf8(entry.text));
        if (entry.button == request.defaultButton)
            box.setDefaultButton(button);
    }
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const ButtonText& entry : kButtons)
        if (entry.standard == pressed)
            return entry.button;
    // Closed with Escape or the close box: the box's escape answer.
    return (request.buttons & Cancel) ? Cancel : (request.buttons & No) ? No : Ok;
}

bool WidgetPrompts::ChooseNewTarget(bool full, QString& folder) {
    TChangeDiskDlg dialog(*this, folder, Owner());
    dialog.SetFull(full);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    folder = dialog.Folder();
    return true;
}

PromptButton WidgetPrompts::AskYesOrNo(const QString& caption, const QString& message) {
    TDlgYesOrNo dialog(Owner());
    dialog.setWindowTitle(caption);
    dialog.SetMessage(message);
    dialog.exec();
    return dialog.Answer();
}

QString WidgetPrompts::ChooserStart(const QString& current) {
    if (!current.isEmpty() && PathExists(current) && !IsRegularFile(current))
        return current;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QString WidgetPrompts::ChooseFolder(const QString& prompt, const QString& startFolder) {
    // One look wherever the program runs: Qt's own dialog, with the user's
    // disks in its side bar, and no renaming or deleting from inside it.
    QFileDialog dialog(Owner(), prompt, ChooserStart(startFolder));
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly |
                      QFileDialog::ReadOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setSidebarUrls(ChooserPlaces(UserVolumeFolders(SystemVolumes().Mounts())));
    WidenChooserColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return {};
    // Remote places come back as URLs, so the caller can tell the user they
    // are not supported instead of failing later.
    const QUrl url = dialog.selectedUrls().first();
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

QList<QUrl> WidgetPrompts::ChooserPlaces(const QStringList& volumes) {
    QList<QUrl> places = {
        QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)),
        QUrl::fromLocalFile(QStringLiteral("/"))};
    for (const QString& folder : volumes)
        places.append(QUrl::fromLocalFile(folder));
    return places;
}

} // namespace quorvel
