/*
 * Converts a BackupStrategy to and from its 32-byte stored form and words it for display. Fields
 * lists the eight members in storage order, and both converters walk that one list, so the byte
 * layout is defined in a single place. DescribeStrategy builds the main window's paragraph from
 * the mode, the weekday names and zero-padded times.
 */
#include "config/BackupStrategy.h"

#include <QtEndian>

#include <array>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// The pointer order is the stored order: each field takes the next four bytes. Reordering this
// list changes the layout of every stored strategy.
std::array<qint32*, 8> Fields(BackupStrategy& s) {
    return {&s.isWaitNext, &s.delaySecond, &s.delayTimes, &s.mode,
            &s.date,       &s.week,        &s.hour,       &s.minute};
}

} // namespace

QByteArray StrategyToBytes(const BackupStrategy& strategy) {
    // Fields needs a non-const strategy, so the const argument is copied first.
    BackupStrategy copy = strategy;
    QByteArray bytes(kStrategyBytes, '\0');
    int offset = 0;
    for (qint32* field : Fields(copy)) {
        qToLittleEndian<qint32>(*field, bytes.data() + offset);
        offset += 4;
    }
    return bytes;
}

BackupStrategy StrategyFromBytes(const QByteArray& bytes) {
    BackupStrategy strategy;
    // Input shorter than 32 bytes gives the defaults. Longer input is read only for its first 32
    // bytes.
    if (bytes.size() < kStrategyBytes)
        return strategy;
    int offset = 0;
    for (qint32* field : Fields(strategy)) {
        *field = qFromLittleEndian<qint32>(bytes.constData() + offset);
        offset += 4;
    }
    return strategy;
}

const QStringList& WeekdayNames() {
    static const QStringList names = {u"星期日"_s, u"星期一"_s, u"星期二"_s, u"星期三"_s,
                                      u"星期四"_s, u"星期五"_s, u"星期六"_s};
    return names;
}

const QStringList& ModeNames() {
    static const QStringList names = {u"不自动备份"_s, u"每月"_s, u"每周"_s, u"每天"_s,
                                      u"每小时"_s};
    return names;
}

QString DescribeStrategy(const BackupStrategy& s) {
    // The heading depends on whether every field equals the default strategy.
    QString text = s == BackupStrategy{} ? QStringLiteral("默认备份策略:\r\n  ")
                                         : QStringLiteral("备份策略描述:\r\n  ");
    // Pads to two digits, for example 5 becomes "05".
    auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    switch (s.mode) {
    case 1:
        text += QStringLiteral("每月 %1日%2时%3分").arg(s.date).arg(two(s.hour), two(s.minute));
        break;
    case 2:
        // An out-of-range week gives an empty name through value(). For example, week 1 at 8:05
        // becomes "每星期一 08时05分".
        text += QStringLiteral("每%1 %2时%3分")
                    .arg(WeekdayNames().value(s.week), two(s.hour), two(s.minute));
        break;
    case 3:
        text += QStringLiteral("每天 %1时%2分").arg(two(s.hour), two(s.minute));
        break;
    case 4:
        text += QStringLiteral("每小时 %1分").arg(two(s.minute));
        break;
    default:
        break;
    }
    // A mode outside 0–4 adds no time text, but because it is not 0 it still ends with "定时备份".
    text += s.mode != 0 ? QStringLiteral("定时备份") : QStringLiteral("不自动备份");
    return text;
}

} // namespace quorvel
