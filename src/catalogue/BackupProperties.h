/*
 * Plain settings records holding the program's options with their default values: BackupProperties
 * nests one BackupStrategy and adds folder texts, two flags and a number.
 */
#pragma once

#include <QString>
#include <QtGlobal>

namespace quorvel {

// The program's settings record, with its defaults.
struct BackupStrategy {
    qint32 isWaitNext = 0;
    qint32 delaySecond = 10;
    qint32 delayTimes = 3;
    qint32 mode = 3;
    qint32 date = 1;
    qint32 week = 0;
    qint32 hour = 0;
    qint32 minute = 0;
};

struct BackupProperties {
    BackupStrategy strategy;
    QString asSourceDirectory;
    QString asDestinationDirectory;
    bool isMin = false;
    bool isTop = true;
    qint32 DestinationSerialNumber = 0;
    QString asDBKey;
};

} // namespace quorvel
