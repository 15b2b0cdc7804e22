// The restore path check: a recorded path it accepts, placed under a restore
// folder, stays under that folder (the folder is a prefix, no component
// after it is empty, "." or ".."), for both separators and both path kinds.
#include "FuzzInput.h"

#include "restore/RestorePaths.h"

using namespace quorvel;

namespace {

void CheckStaysUnder(const QString& base, const QString& sourcePath, bool absolute,
                     QChar separator) {
    const std::optional<QStringList> components =
        RestorableComponents(sourcePath, absolute, separator);
    if (!components)
        return;
    FUZZ_CHECK(components->join(separator) == sourcePath);
    const QString target = RestoreTargetPath(base, sourcePath, separator);
    FUZZ_CHECK(target.startsWith(base));
    const QStringList below = target.mid(base.size()).split(separator);
    FUZZ_CHECK(below.size() >= 2);
    for (const QString& component : below)
        FUZZ_CHECK(!component.isEmpty() && component != QLatin1String(".") &&
                   component != QLatin1String("..") && !component.contains(QChar(u'\0')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool absolute : {true, false}) {
        CheckStaysUnder(QStringLiteral("/srv/restore/"), path, absolute, QLatin1Char('/'));
        CheckStaysUnder(QStringLiteral("D:\\Restore\\"), path, absolute, QLatin1Char('\\'));
    }
    return 0;
}
