/*
 * Holds the program-wide stop flags and the copy helpers that report progress to a window while
 * letting it handle its events. CopyWithProgress wraps the caller's progress callback in one that
 * also checks the stop flag, posts percents and pumps events, then passes the copy to CopyFileAt.
 * CopyFileWithProgress splits two paths into folder and name and calls it. CopyFailureReason turns
 * an outcome into text for the user.
 */
#include "engine/FileCopy.h"

#include "engine/TextForms.h"
#include "engine/WindowMessages.h"
#include "platform/Folder.h"
#include "platform/PathCodec.h"

#include <QCoreApplication>
#include <QThread>

namespace quorvel {

bool BackupStop = false;
bool RestoreStop = false;

void PumpEvents(const EventPump& pump) {
    if (pump)
        pump();
    else
        QCoreApplication::processEvents();
}

void SleepFor(const Sleeper& sleeper, int milliseconds) {
    if (sleeper)
        sleeper(milliseconds);
    else
        QThread::msleep(ulong(milliseconds));
}

namespace {

void PostPercent(const CopyControl& control, int percent) {
    if (control.window)
        QCoreApplication::postEvent(control.window, new WindowMessage(MSG_FILE_PROGRESS, percent));
}

} // namespace

CopyResult CopyWithProgress(const Folder& sourceFolder, const QByteArray& sourceName,
                            const Folder& targetFolder, const QByteArray& targetName,
                            const CopyControl& control, const EventPump& pump,
                            CopyOptions options) {
    // The caller's own check comes first; its false stops the copy as well.
    const std::function<bool(qint64, qint64)> check = std::move(options.progress);
    // The callback captures check, control and pump by reference; it is only called within the
    // CopyFileAt call below, while they are alive.
    options.progress = [&](qint64 done, qint64 total) {
        if (check && !check(done, total))
            return false;
        // A stop still lets pending events run once before the copy ends.
        if (control.Stopped()) {
            PumpEvents(pump);
            return false;
        }
        // The first call, before any data moves, posts nothing. An empty file, whose total is 0,
        // gets 100 at once.
        if (done == 0 && total > 0)
            return true; // nothing moved yet
        // For example, 3 MiB done of 12 MiB posts 25.
        PostPercent(control, total > 0 ? int(done * 100 / total) : 100);
        PumpEvents(pump);
        // The flag is read again after the pump because the events handled may include the stop
        // button's press.
        return !control.Stopped();
    };
    const CopyResult result =
        CopyFileAt(sourceFolder, sourceName, targetFolder, targetName, options);
    // Outcomes other than Copied and Stopped still let the window handle its events once before
    // returning.
    if (result.outcome != CopyOutcome::Copied && result.outcome != CopyOutcome::Stopped)
        PumpEvents(pump);
    return result;
}

bool CopyFileWithProgress(const QString& source, const QString& target, const CopyControl& control,
                          const EventPump& pump) {
    const QByteArray from = EncodePath(source);
    const QByteArray to = EncodePath(target);
    const qsizetype fromSlash = from.lastIndexOf('/');
    const qsizetype toSlash = to.lastIndexOf('/');
    // A path with no '/' cannot be split into folder and name, so it fails the way a failed copy
    // does, with events pumped.
    if (fromSlash < 0 || toSlash < 0) {
        PumpEvents(pump);
        return false;
    }
    // qMax keeps the root: for "/a.txt" the slash is at index 0, so the folder is "/" and the name
    // is "a.txt".
    const Folder sourceFolder = Folder::Open(DecodePath(from.left(qMax<qsizetype>(fromSlash, 1))));
    const Folder targetFolder = Folder::Open(DecodePath(to.left(qMax<qsizetype>(toSlash, 1))));
    return CopyWithProgress(sourceFolder, from.mid(fromSlash + 1), targetFolder,
                            to.mid(toSlash + 1), control, pump)
               .outcome == CopyOutcome::Copied;
}

// Copied gives an empty text. Failed falls through to the system error text of result.error.
QString CopyFailureReason(const CopyResult& result) {
    switch (result.outcome) {
    case CopyOutcome::Copied:
        return {};
    case CopyOutcome::Stopped:
        return QStringLiteral("用户中止");
    case CopyOutcome::SourceChanged:
        return QStringLiteral("文件在复制过程中被修改，这份副本不作数");
    case CopyOutcome::SourceNotRegular:
        return QStringLiteral("源文件已不是普通文件");
    case CopyOutcome::SourceGone:
        return QStringLiteral("扫描后已被删除");
    case CopyOutcome::TargetTaken:
        return QStringLiteral(
            "目标磁盘不区分字母大小写，已有一个只差大小写的同名文件属于另一个源文件");
    case CopyOutcome::TargetExists:
        return QStringLiteral("目标文件已存在");
    case CopyOutcome::ContentDiffers:
        return QStringLiteral("副本已损坏：内容与备份时不同");
    case CopyOutcome::Failed:
        break;
    }
    return SystemErrorText(result.error);
}

} // namespace quorvel
