#include "catalogue/ConnectionString.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/DataSources.h"

#include <optional>

namespace quorvel {

namespace {

const QString kQueryHead = QStringLiteral("Provider=MSDASQL.1;Password=");
const QString kQueryMiddle = QStringLiteral(";Persist Security Info=True;Data Source=");
const QString kFileHead = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");
const QString kFileMiddle = QStringLiteral(";Jet OLEDB:Database Password=");

} // namespace

QString QueryConnectionString(const QString& dataSource, const QString& password) {
    return kQueryHead + password + kQueryMiddle + dataSource;
}

QString FileConnectionString(const QString& path, const QString& password) {
    return kFileHead + path + kFileMiddle + password;
}

namespace {

// The two free-text values of a connection string of either form. The fixed
// middle part is searched from the end, so a ';' inside a password or a path
// does not confuse it.
struct ConnectionParts {
    bool queryForm = false;
    QString first;  // query form: the password; file form: the path
    QString second; // query form: the data source; file form: the password
    qsizetype secondStart = 0;
};

std::optional<ConnectionParts> SplitConnectionString(const QString& cs) {
    const bool queryForm = cs.startsWith(kQueryHead);
    if (!queryForm && !cs.startsWith(kFileHead))
        return std::nullopt;
    const QString& head = queryForm ? kQueryHead : kFileHead;
    const QString& middle = queryForm ? kQueryMiddle : kFileMiddle;
    const qsizetype at = cs.lastIndexOf(middle);
    if (at < head.size())
        return std::nullopt;
    const qsizetype secondStart = at + middle.size();
    return ConnectionParts{queryForm, cs.mid(head.size(), at - head.size()), cs.mid(secondStart),
                           secondStart};
}

} // namespace

ResolvedConnection ResolveConnectionString(const QString& cs) {
    const std::optional<ConnectionParts> parts = SplitConnectionString(cs);
    if (!parts)
        throw CatalogueError(QStringLiteral("连接字符串无效"));
    if (!parts->queryForm)
        return {parts->first, parts->second};
    const QString path = LookupDataSource(parts->second);
    if (path.isEmpty())
        throw CatalogueError(
            QStringLiteral("[ODBC] 未发现数据源名称并且未指定默认驱动程序: %1").arg(parts->second));
    return {path, parts->first};
}

QString WithoutPassword(const QString& cs) {
    const std::optional<ConnectionParts> parts = SplitConnectionString(cs);
    if (!parts)
        return {};
    if (parts->queryForm)
        return kQueryHead + kQueryMiddle + parts->second;
    // The file form ends with the password, and a password may itself hold
    // the middle text: cut at its first occurrence, so that nothing of the
    // password is left (a path holding it is shortened in the log instead).
    return cs.left(cs.indexOf(kFileMiddle, kFileHead.size()) + kFileMiddle.size());
}

} // namespace quorvel
