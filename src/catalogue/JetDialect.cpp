/*
 * Adapts Jet-style SQL to SQLite and supplies two Jet functions. TranslateJetSql first rewrites
 * the AUTOINCREMENT columns and Memo/date column types of a CREATE TABLE statement. It then
 * replaces every '+' outside quoted literals and bracketed identifiers with the '||' concatenation
 * operator. RegisterJetFunctions adds CDate and CHR to a connection; CDate reuses the catalogue's
 * date-time parsing and formatting, so any accepted form comes back as 'yyyy-mm-dd hh:nn:ss'.
 */
#include "catalogue/JetDialect.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueTime.h"
#include "catalogue/EngineErrorText.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace quorvel {

namespace {

// Applies fn to each run of text outside string literals and bracketed
// identifiers, copying literals and identifiers unchanged.
template <typename Fn> QString MapOutsideLiterals(const QString& sql, Fn fn) {
    QString out;
    out.reserve(sql.size() + 16);
    QString run;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        // The text collected so far is mapped before the quoted part starts; the quoted part,
        // delimiters included, is copied as it stands.
        if (c == QLatin1Char('\'') || c == QLatin1Char('[') || c == QLatin1Char('"')) {
            out += fn(run);
            run.clear();
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
                    // A doubled quote inside a literal is one quote character.
                    if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote leaves j at n, so mid copies the rest of the text and the outer
            // loop ends.
            out += sql.mid(i, j - i + 1);
            i = j;
            continue;
        }
        run += c;
    }
    out += fn(run);
    return out;
}

QString TranslateCreateTable(const QString& sql) {
    static const QRegularExpression autoIncrement(
        QStringLiteral(R"((\[[^\]]+\]|\b\w+)\s+AUTOINCREMENT\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression textTypes(
        QStringLiteral(R"((\[[^\]]+\]|\b\w+)\s+(Memo|date)\s*(?=[,)]))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    // For example "ID AUTOINCREMENT" becomes "ID INTEGER PRIMARY KEY AUTOINCREMENT", the only
    // column form on which SQLite accepts the keyword.
    out.replace(autoIncrement, QStringLiteral("\\1 INTEGER PRIMARY KEY AUTOINCREMENT"));
    // "Note Memo," becomes "Note Memo TEXT,": the original type name stays and TEXT follows it,
    // only where a comma or closing parenthesis comes next, so the declared type contains TEXT.
    out.replace(textTypes, QStringLiteral("\\1 \\2 TEXT"));
    return out;
}

void CDateFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* raw = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QDateTime value = ParseCatalogueTime(QString::fromUtf8(raw));
    if (!value.isValid()) {
        // A text that ParseCatalogueTime rejects makes the query fail rather than yield NULL.
        sqlite3_result_error(context, "标准表达式中数据类型不匹配（CDate）。", -1);
        return;
    }
    const QByteArray out = FormatCatalogueTime(value).toUtf8();
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void ChrFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const int code = sqlite3_value_int(argv[0]);
    // Only a single UTF-16 unit can be made, so codes above 0xFFFF are refused; CHR(65) gives 'A'.
    if (code < 0 || code > 0xFFFF) {
        sqlite3_result_error(context, "无效的过程调用（CHR）。", -1);
        return;
    }
    const QByteArray out = QString(QChar(char16_t(code))).toUtf8();
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

QString TranslateJetSql(const QString& jet) {
    static const QRegularExpression createTable(QStringLiteral(R"(^\s*CREATE\s+TABLE\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
    // A CREATE TABLE statement of the catalogue holds no string literals.
    const QString sql = createTable.match(jet).hasMatch() ? TranslateCreateTable(jet) : jet;
    return MapOutsideLiterals(sql, [](const QString& run) {
        QString out = run;
        out.replace(QLatin1Char('+'), QLatin1String("||"));
        return out;
    });
}

void RegisterJetFunctions(sqlite3* db) {
    // SQLITE_DETERMINISTIC tells SQLite that equal arguments give equal results, which holds for
    // both functions since they read no other state.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function(db, "CDate", 1, flags, nullptr, CDateFunction, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function(db, "CHR", 1, flags, nullptr, ChrFunction, nullptr, nullptr) !=
            SQLITE_OK)
        throw CatalogueError(
            EngineErrorText(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))));
}

} // namespace quorvel
