#include "ConnectionString.h"

#include "CatalogueError.h"
#include "DataSources.h"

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

ResolvedConnection ResolveConnectionString(const QString& cs) {
    // The fixed middle parts are searched from the end of the free-text value
    // they follow, so a ';' inside a password or a path does not confuse them.
    if (cs.startsWith(kQueryHead)) {
        const qsizetype middle = cs.lastIndexOf(kQueryMiddle);
        if (middle >= kQueryHead.size()) {
            const QString password = cs.mid(kQueryHead.size(), middle - kQueryHead.size());
            const QString dsn = cs.mid(middle + kQueryMiddle.size());
            const QString path = LookupDataSource(dsn);
            if (path.isEmpty())
                throw CatalogueError(
                    QStringLiteral("[ODBC] 未发现数据源名称并且未指定默认驱动程序: %1").arg(dsn));
            return {path, password};
        }
    } else if (cs.startsWith(kFileHead)) {
        const qsizetype middle = cs.lastIndexOf(kFileMiddle);
        if (middle >= kFileHead.size())
            return {cs.mid(kFileHead.size(), middle - kFileHead.size()),
                    cs.mid(middle + kFileMiddle.size())};
    }
    throw CatalogueError(QStringLiteral("连接字符串无效"));
}

QString WithoutPassword(const QString& cs) {
    if (cs.startsWith(kQueryHead)) {
        const qsizetype middle = cs.lastIndexOf(kQueryMiddle);
        if (middle >= kQueryHead.size())
            return kQueryHead + cs.mid(middle);
    } else if (cs.startsWith(kFileHead)) {
        const qsizetype middle = cs.lastIndexOf(kFileMiddle);
        if (middle >= kFileHead.size())
            return cs.left(middle + kFileMiddle.size());
    }
    return {};
}

} // namespace quorvel
