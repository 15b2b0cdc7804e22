/*
 * Turns a SQLite result code and its English message into a Chinese text for the user. A message
 * with any non-ASCII character is returned unchanged. Otherwise the message is matched against a
 * few patterns whose captured name is kept. Failing that, the primary code picks a fixed phrase,
 * followed by the full extended code in brackets.
 */
#include "catalogue/EngineErrorText.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace quorvel {

namespace {

// Any UTF-16 code unit above 0x7f, including either half of a surrogate pair, counts as non-ASCII.
bool IsPlainAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

// The engine's texts that name something worth keeping.
QString NamedFailure(const QString& text) {
    struct Pattern {
        const char* expression;
        const char* chinese;
    };
    static const Pattern patterns[] = {
        {"^no such table: (.+)$", "找不到表“%1”"},
        {"^no such column: (.+)$", "找不到列“%1”"},
        {"^table (.+) already exists$", "表“%1”已经存在"},
        {"^near \"(.*)\": syntax error$", "语句在“%1”附近有语法错误"},
        {"^UNIQUE constraint failed: (.+)$", "违反唯一性约束：%1"},
        {"^NOT NULL constraint failed: (.+)$", "违反非空约束：%1"},
    };
    // Patterns are tried in order and the first match wins; each expression is compiled anew on
    // every call.
    for (const Pattern& pattern : patterns) {
        const QRegularExpression expression(QString::fromLatin1(pattern.expression));
        const QRegularExpressionMatch match = expression.match(text);
        if (match.hasMatch())
            return QString::fromUtf8(pattern.chinese).arg(match.captured(1));
    }
    return QString();
}

QString CodeText(int primary) {
    switch (primary) {
    case SQLITE_INTERNAL:
        return QStringLiteral("数据库引擎内部出错");
    case SQLITE_PERM:
        return QStringLiteral("没有访问数据库文件的权限");
    case SQLITE_ABORT:
        return QStringLiteral("数据库操作被中止");
    case SQLITE_BUSY:
        return QStringLiteral("数据库文件正被其他程序使用");
    case SQLITE_LOCKED:
        return QStringLiteral("数据库表已被锁定");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足");
    case SQLITE_READONLY:
        return QStringLiteral("数据库文件是只读的，无法写入");
    case SQLITE_INTERRUPT:
        return QStringLiteral("数据库操作被中断");
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件时出现磁盘错误");
    case SQLITE_CORRUPT:
        return QStringLiteral("数据库文件已损坏");
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满，无法写入数据库");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开数据库文件");
    case SQLITE_PROTOCOL:
        return QStringLiteral("数据库文件的锁定出错");
    case SQLITE_SCHEMA:
        return QStringLiteral("数据库结构已改变");
    case SQLITE_TOOBIG:
        return QStringLiteral("数据太大");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("违反数据库约束");
    case SQLITE_MISMATCH:
        return QStringLiteral("数据类型不匹配");
    case SQLITE_MISUSE:
        return QStringLiteral("数据库接口调用出错");
    case SQLITE_NOLFS:
        return QStringLiteral("系统不支持大文件");
    case SQLITE_RANGE:
        return QStringLiteral("参数序号超出范围");
    case SQLITE_NOTADB:
        return QStringLiteral("文件不是数据库，或者密码不对");
    // Codes not listed here, SQLITE_ERROR among them, fall to the generic statement-failure
    // phrase.
    default:
        return QStringLiteral("数据库语句无法执行");
    }
}

} // namespace

QString EngineErrorText(int resultCode, const QString& engineText) {
    if (!IsPlainAscii(engineText))
        return engineText;
    const QString named = NamedFailure(engineText);
    if (!named.isEmpty())
        return named;
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ (266) masks to 10,
    // SQLITE_IOERR, so the text is the disk-error phrase followed by （错误码 266）.
    return QStringLiteral("%1（错误码 %2）").arg(CodeText(resultCode & 0xff)).arg(resultCode);
}

} // namespace quorvel
