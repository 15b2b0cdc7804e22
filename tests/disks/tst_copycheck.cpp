// The check of a disk's copies against the catalogue: in a folder of many
// copies, looked up together, each copy is still judged, shown and counted in
// its turn, and a stop ends the check after the copy at hand.
#include "BackupBench.h"
#include "TestVolumes.h"
#include "catalogue/BackupPaths.h"
#include "disks/CopyCheck.h"
#include "disks/CopyVersions.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace quorvel;
using test::TestVolume;

namespace {

QString Name(int i) {
    return QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
}

QStringList FindingTexts(const CopyChecker& checker) {
    QStringList texts;
    for (const CopyFinding& finding : checker.Findings())
        texts.append(CopyFindingText(finding));
    return texts;
}

} // namespace

class TestCopyCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manyCopiesOfOneFolderAreJudgedInTurn();
};

// 600 copies in one folder (more than are looked up at once, and each batch
// shared between two threads), older versions of three of them and a folder
// beside them; damage at both ends of a batch, in the helper's half and
// below the versions folder.
void TestCopyCheck::manyCopiesOfOneFolderAreJudgedInTurn() {
    BENCH_ON_VOLUME(setup, TestVolume::Kind::Ext4, 64);
    auto& [volume, bench] = setup;
    for (int i = 0; i < 600; ++i)
        test::WriteFile(bench.source + "/many/" + Name(i), 100 + i, char('a' + i % 26));
    test::WriteFile(bench.source + "/other/x.txt", 10, 'x');
    const QString target = volume->mountPoint() + "/backup/";
    bench.Target(target);
    const QDateTime first = bench.Run();
    for (const int i : {10, 300, 555})
        test::WriteFile(bench.source + "/many/" + Name(i), 50, 'n');
    bench.Run(60);
    const QString mirror = bench.Mirror(target) + "many/";
    const QString older =
        target + StoredPathOf(bench.source + "/many/" + Name(300), false,
                              first.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QVERIFY2(QFile::exists(older), qPrintable(older));

    QVERIFY(QFile::remove(mirror + Name(0)));
    QVERIFY(QFile::remove(mirror + Name(140)));
    QVERIFY(QFile::remove(mirror + Name(255)));
    QVERIFY(QFile::resize(mirror + Name(200), 7));
    QVERIFY(QFile::remove(mirror + Name(256)));
    QVERIFY(QDir().mkdir(mirror + Name(256)));
    QVERIFY(QFile::remove(mirror + Name(599)));
    QVERIFY(QFile::remove(older));

    const std::optional<QList<RecordedCopy>> copies = ReadRecordedCopiesByDisk();
    QVERIFY(copies);
    QCOMPARE(copies->size(), 604);
    const QString versionTime = first.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QStringList expected{
        "副本不存在：" + mirror + Name(0),
        "副本不存在：" + mirror + Name(140),
        "副本大小不符：" + mirror + Name(200) + "（记录 300 字节，实际 7 字节）",
        "副本不存在：" + mirror + Name(255),
        "副本不是普通文件：" + mirror + Name(256),
        "副本不存在：" + older + "（旧版本，备份于 " + versionTime + "）",
        "副本不存在：" + mirror + Name(599),
    };
    {
        test::RecordingProgressView view;
        bool stop = false;
        CopyChecker checker(view, CopyControl{nullptr, &stop}, false);
        checker.CheckDisk(*copies, volume->mountPoint());
        QCOMPARE(checker.Checked(), 604);
        QCOMPARE(FindingTexts(checker), expected);
    }
    // Stopped at the copy of f256: nothing after it is judged.
    {
        test::RecordingProgressView view;
        bool stop = false;
        CopyChecker checker(view, CopyControl{nullptr, &stop}, false);
        int seen = 0;
        checker.SetPump([&] { stop = ++seen == 258; });
        checker.CheckDisk(*copies, volume->mountPoint());
        QCOMPARE(checker.Checked(), 258);
        QCOMPARE(FindingTexts(checker), expected.mid(0, 5));
    }
}

QTEST_MAIN(TestCopyCheck)
#include "tst_copycheck.moc"
