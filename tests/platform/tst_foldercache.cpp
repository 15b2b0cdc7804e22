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
    QTest::addColumn<bool>("made");
    const auto p = [](const char* text) {
        return QString::fromUtf8(text).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    };
    // made: the cache made the folder or one above it (its answer then
    // holds nothing the cache's user did not put there).
    // clang-format off
    QTest::newRow("existing, cold")          << QStringList()  << p("a/b/c") << false << 0 << false;
    QTest::newRow("existing, same again")    << p("a/b/c")     << p("a/b/c") << false << 0 << false;
    QTest::newRow("parent of a kept one")    << p("a/b/c")     << p("a/b")   << false << 0 << false;
    QTest::newRow("existing, making")        << QStringList()  << p("a/b/c") << true  << 0 << false;
    QTest::newRow("sibling made")            << p("a/b/c")     << p("a/b/d") << true  << 0 << true;
    QTest::newRow("missing, not made")       << p("a/b/c")     << p("a/b/d") << false << ENOENT << false;
    QTest::newRow("failure not kept")        << p("a/x")       << p("a/x")   << false << ENOENT << false;
    QTest::newRow("deep made")               << QStringList()  << p("n/o/p") << true  << 0 << true;
    QTest::newRow("below a made one, kept")  << p("a/b/d/e")   << p("a/b/d/e/f") << true << 0 << true;
    QTest::newRow("through a link")          << p("a")         << p("l/b")   << false << ENOTDIR << false;
    QTest::newRow("through a link, making")  << p("a")         << p("l/b")   << true  << ENOTDIR << false;
    QTest::newRow("through a file")          << QStringList()  << p("f/x")   << true  << ENOTDIR << false;
    QTest::newRow("dot-dot")                 << p("a/b")       << p("a/b/../b") << false << EINVAL << false;
    QTest::newRow("the root itself")         << p("a")         << QStringList() << false << 0 << false;
    // clang-format on
}

void TestFolderCache::answersAsAWalkFromTheRoot() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, path);
    QFETCH(bool, make);
    QFETCH(int, error);
    QFETCH(bool, made);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MakeTree(dir.path());
    const Folder root = Folder::Open(dir.path());
    FolderCache cache;
    (void)cache.Reach(root, before, make);

    bool madeByCache = !made;
    const Folder& reached = cache.Reach(root, path, make, &madeByCache);
    QCOMPARE(reached.IsOpen() ? 0 : reached.Error(), error);
    QCOMPARE(madeByCache, made);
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
