// The catalogue's connection strings: a file form built from a path and a
// password resolves to them again, and the form written to logs never holds
// any part of the password, for built strings and for any text.
#include "FuzzInput.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/ConnectionString.h"

using namespace quorvel;

namespace {

const QString kFileHead = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");
const QString kFileMiddle = QStringLiteral(";Jet OLEDB:Database Password=");
const QString kQueryHead = QStringLiteral("Provider=MSDASQL.1;Password=");
const QString kQueryMiddle = QStringLiteral(";Persist Security Info=True;Data Source=");

// The logged form of head + password + middle + dataSource: the two fixed
// parts and an end of the data source, nothing of the password.
void CheckQueryFormWithoutPassword(const QString& cs, const QString& dataSource) {
    const QString logged = WithoutPassword(cs);
    const QString fixed = kQueryHead + kQueryMiddle;
    FUZZ_CHECK(logged.startsWith(fixed));
    FUZZ_CHECK(logged.size() - fixed.size() <= dataSource.size());
    FUZZ_CHECK(dataSource.endsWith(logged.mid(fixed.size())));
}

// The logged form of head + path + middle + password: a beginning of the
// string that stops before the password does.
void CheckFileFormWithoutPassword(const QString& cs, qsizetype passwordStart) {
    const QString logged = WithoutPassword(cs);
    FUZZ_CHECK(cs.startsWith(logged));
    FUZZ_CHECK(logged.size() <= passwordStart);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const QString first = QString::fromUtf8(input.TakePiece());
    const QString second = QString::fromUtf8(input.Rest());

    // first as the path, second as the password.
    const QString file = FileConnectionString(first, second);
    CheckFileFormWithoutPassword(file, file.size() - second.size());
    if (!second.contains(kFileMiddle)) {
        const ResolvedConnection resolved = ResolveConnectionString(file);
        FUZZ_CHECK(resolved.path == first && resolved.password == second);
    }

    // first as the password, second as the data source.
    CheckQueryFormWithoutPassword(QueryConnectionString(second, first), second);

    // The whole input as a connection string someone wrote.
    const QString text = QString::fromUtf8(input.All());
    try {
        const ResolvedConnection resolved = ResolveConnectionString(text);
        if (text.startsWith(kFileHead))
            CheckFileFormWithoutPassword(text, text.size() - resolved.password.size());
    } catch (const CatalogueError&) {
    }
    const QString logged = WithoutPassword(text);
    FUZZ_CHECK(logged.isEmpty() || logged.startsWith(kFileHead) || logged.startsWith(kQueryHead));
    return 0;
}
