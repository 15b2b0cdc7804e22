#include "gui/WidgetPrompts.h"

#include "gui/ChangeDiskDlg.h"
#include "gui/DlgYesOrNo.h"
#include "platform/FileSystem.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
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

} // namespace

PromptButton WidgetPrompts::ShowMessage(const PromptRequest& request) {
    QMessageBox box(ToIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    parent_);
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
    TChangeDiskDlg dialog(*this, folder, parent_);
    dialog.SetFull(full);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    folder = dialog.Folder();
    return true;
}

PromptButton WidgetPrompts::AskYesOrNo(const QString& caption, const QString& message) {
    TDlgYesOrNo dialog(parent_);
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
    // Remote places the desktop offers come back as URLs, so the caller can
    // tell the user they are not supported instead of failing later.
    const QUrl url = QFileDialog::getExistingDirectoryUrl(
        parent_, prompt, QUrl::fromLocalFile(ChooserStart(startFolder)), QFileDialog::ShowDirsOnly,
        {QStringLiteral("file"), QStringLiteral("smb"), QStringLiteral("sftp"),
         QStringLiteral("ftp"), QStringLiteral("dav"), QStringLiteral("davs"),
         QStringLiteral("nfs")});
    if (url.isEmpty())
        return {};
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

} // namespace quorvel
