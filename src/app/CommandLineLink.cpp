#include "app/CommandLineLink.h"

#include "engine/InstanceChannel.h"
#include "engine/Prompts.h"
#include "gui/MainForm.h"
#include "gui/ProgressPanel.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"

#include <cstdio>

namespace quorvel {

bool IsCommandLineBackupHolder(const QByteArray& holder) {
    return holder == kCommandLineBackupHolder;
}

QString CommandLineBackupRunningText() {
    return QStringLiteral("命令行程序 quorvel-cli 正在执行备份任务。\n"
                          "为了不同时写入备份记录，Quorvel文件快备现在不能启动，"
                          "请在这次备份结束后再启动。");
}

void TellCommandLineBackupRunning(Prompts& prompts) {
    const QString text = CommandLineBackupRunningText();
    const QByteArray line =
        QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toLocal8Bit() + '\n';
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    prompts.Inform(text);
}

void ServeBackupRequests(InstanceServer& channel, TMainForm& form) {
    // Only a request for this program folder's backup is run here; the
    // command line runs any other itself.
    channel.programFolder = [] { return ProgramFolder(); };
    channel.startBackup = [&form] { return form.StartRequestedBackup(); };
    channel.stopBackup = [&form] { form.StopRequestedBackup(); };
    QObject::connect(&form, &TMainForm::backupEnded, &channel,
                     [&channel](const BackupOutcome& outcome) { channel.BackupEnded(outcome); });
    // A command line waiting with --progress sees the lines the window shows.
    QObject::connect(form.TaskProgress(), &ProgressPanel::progressLineShown, &channel,
                     [&channel](const QString& line) { channel.BackupProgress(line); });
}

} // namespace quorvel
