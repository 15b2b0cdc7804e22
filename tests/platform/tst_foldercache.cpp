#include "platform/Folder.h"
#include "platform/FolderCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

// Folders kept open between files must answer exactly what a walk from the
// root answers: the same folder, the same refusals.
class TestFolderCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersAsAWalkFromTheRoot_data();
    void answersAsAWalkFromTheRoot();
    void manyFoldersThroughAFewDescriptors();
};

namespace {

// a/b/c, a file f, a link l to a, under root.
void MakeTree(const QString& root) {
    QVERIFY(QDir(root).mkpath(QStringLiteral("a/b/c")));
    QFile file(root + QStringLiteral("/f"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(::symlink("a", QFile::encodeName(root + QStringLiteral("/l")).constData()) == 0);
}

ino_t InodeOf(const Folder& folder) {
    struct stat st {};
    return ::fstat(folder.fd(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

void TestFolderCache::answersAsAWalkFromTheRoot_data() {
    QTest::addColumn<QStringList>("before"); // reached first, filling the cache
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<bool>("make");
    QTest::addColumn<int>("error");
    const auto p = [](const char* text) {
        return QString::fromUtf8(text).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    };
    // clang-format off
    QTest::newRow("existing, cold")          << QStringList()  << p("a/b/c") << false << 0;
    QTest::newRow("existing, same again")    << p("a/b/c")     << p("a/b/c") << false << 0;
    QTest::newRow("parent of a kept one")    << p("a/b/c")     << p("a/b")   << false << 0;
    QTest::newRow("sibling made")            << p("a/b/c")     << p("a/b/d") << true  << 0;
    QTest::newRow("missing, not made")       << p("a/b/c")     << p("a/b/d") << false << ENOENT;
    QTest::newRow("failure not kept")        << p("a/x")       << p("a/x")   << false << ENOENT;
    QTest::newRow("deep made")               << QStringList()  << p("n/o/p") << true  << 0;
    QTest::newRow("through a link")          << p("a")         << p("l/b")   << false << ENOTDIR;
    QTest::newRow("through a link, making")  << p("a")         << p("l/b")   << true  << ENOTDIR;
    QTest::newRow("through a file")          << QStringList()  << p("f/x")   << true  << ENOTDIR;
    QTest::newRow("dot-dot")                 << p("a/b")       << p("a/b/../b") << false << EINVAL;
    QTest::newRow("the root itself")         << p("a")         << QStringList() << false << 0;
    // clang-format on
}

void TestFolderCache::answersAsAWalkFromTheRoot() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, path);
    QFETCH(bool, make);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MakeTree(dir.path());
    const Folder root = Folder::Open(dir.path());
    FolderCache cache;
    (void)cache.Reach(root, before, false);

    const Folder& reached = cache.Reach(root, path, make);
    QCOMPARE(reached.IsOpen() ? 0 : reached.Error(), error);
    if (error == 0) {
        const Folder walked = root.Descend(path, false);
        QVERIFY(walked.IsOpen());
        QCOMPARE(InodeOf(reached), InodeOf(walked));
    }
}

void TestFolderCache::manyFoldersThroughAFewDescriptors() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Folder root = Folder::Open(dir.path());
    FolderCache cache(3);
    // Made in one order, found again in another: every answer is its own
    // folder although most were let go in between.
    for (int i = 0; i < 20; ++i) {
        const QStringList path{QStringLiteral("d%1").arg(i % 7), QStringLiteral("e%1").arg(i)};
        QVERIFY(cache.Reach(root, path, true).IsOpen());
    }
    for (int i = 19; i >= 0; --i) {
        const QStringList path{QStringLiteral("d%1").arg(i % 7), QStringLiteral("e%1").arg(i)};
        const Folder& reached = cache.Reach(root, path, false);
        QVERIFY(reached.IsOpen());
        QCOMPARE(InodeOf(reached), InodeOf(root.Descend(path, false)));
    }
}

QTEST_GUILESS_MAIN(TestFolderCache)
#include "tst_foldercache.moc"
