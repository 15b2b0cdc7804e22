/*
 * Checks how backup settings are written to and read from the catalogue's SystemInfo table, one
 * named row per setting. Byte values are stored as Base64 text through EncodeSettingBytes and
 * DecodeSettingBytes. LoadSettings fills a BackupProperties and returns false when a required row
 * is missing or unreadable, keeping a default for whatever it could not read. SaveSettings
 * replaces rows rather than adding them. The store functions take no catalogue argument, so each
 * catalogue test opens a PreparedCatalogue first. The disk check schedule is tested both as stored
 * rows and through the DiskCheckDue decision, which needs no catalogue.
 */
#include "CatalogueFixture.h"
#include "TestFolder.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "config/DiskCheckSchedule.h"
#include "config/SettingsStore.h"

#include <QTest>

using namespace quorvel;

namespace {

using Catalogue = test::PreparedCatalogue;

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodeRules_data();
    void decodeRules();
    void encodingMatchesTheStoredForm();
    void firstLoadFailsAndTheSaveStoresEveryRow();
    void roundTrip();
    void doubledRowsAndOddValues();
    void strategyLengths_data();
    void strategyLengths();
    void keyRules_data();
    void keyRules();
    void diskCheckDaysIsARowOnlyWhileOn();
    void diskCheckDue_data();
    void diskCheckDue();
};

// Each row gives the Base64 text, the byte count asked for, whether decoding succeeds and, on
// success, the expected bytes; the zero bytes in failing rows are never compared.
void TestSettingsStore::decodeRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("4 bytes") << "AQAAAA==" << 4 << true << QByteArray("\x01\0\0\0", 4);
    // A decoded value longer than count is accepted and cut to its first count bytes.
    QTest::newRow("longer value, first bytes")
        << "AQIDBAU=" << 4 << true << QByteArray("\x01\x02\x03\x04", 4);
    // Too few decoded bytes fail the decode, even though the two that were decoded already sit in
    // the buffer.
    QTest::newRow("shorter value") << "AQI=" << 4 << false << QByteArray("\x01\x02\0\0", 4);
    // Seven characters: text whose length is not a multiple of 4 is rejected.
    QTest::newRow("not a multiple of 4") << "AQAAAA=" << 4 << false << QByteArray(4, '\0');
    QTest::newRow("outside the alphabet") << "AQ*AAA==" << 4 << false << QByteArray(4, '\0');
    // Padding may only end the text; any character after '=' fails the decode.
    QTest::newRow("letter after =") << "AQ==AAAA" << 4 << false << QByteArray(4, '\0');
    // Only the low 8 bits of each character count: 0x013D becomes 0x3D, which is '=', so the text
    // reads as AQAAAA== and decodes like the first row.
    QTest::newRow("low 8 bits of a wide char") << QString("AQAAAA") + QChar(0x013D) + QChar(0x013D)
                                               << 4 << true << QByteArray("\x01\0\0\0", 4);
    QTest::newRow("empty") << "" << 4 << false << QByteArray(4, '\0');
}

void TestSettingsStore::decodeRules() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    QByteArray buffer;
    QCOMPARE(DecodeSettingBytes(text, buffer, count), ok);
    // The buffer is resized to count whether or not decoding succeeds, so a caller can read count
    // bytes without checking the length.
    QCOMPARE(buffer.size(), count);
    if (ok)
        QCOMPARE(buffer, bytes);
}

void TestSettingsStore::encodingMatchesTheStoredForm() {
    QCOMPARE(EncodeSettingBytes(QByteArray("\x01\0\0\0", 4)), QString("AQAAAA=="));
    // 44 characters is the padded Base64 length of any input of 31 to 33 bytes, for example
    // ceil(32 / 3) * 4 = 44.
    QCOMPARE(EncodeSettingBytes(StrategyToBytes(BackupStrategy{})).size(), 44);
}

void TestSettingsStore::firstLoadFailsAndTheSaveStoresEveryRow() {
    Catalogue catalogue;
    BackupProperties properties;
    // An empty catalogue has none of the rows, so the load fails but still leaves a default in
    // every field, including a newly made key.
    QVERIFY(!LoadSettings(properties));
    QCOMPARE(properties.strategy, BackupStrategy{});
    QVERIFY(properties.isTop);
    QVERIFY(!properties.isMin);
    QCOMPARE(properties.DestinationSerialNumber, -1); // a missing serial loads as -1
    // The missing key is replaced by a braced GUID in upper case.
    QVERIFY(IsBracedGuid(properties.asDBKey));
    QCOMPARE(properties.asDBKey, properties.asDBKey.toUpper());
    QVERIFY(properties.backupOnDiskArrival); // a new installation backs up when the disk arrives
    SaveSettings(properties);
    // The rows come back in the order SaveSettings inserts them, ten in all; diskCheckDays is 0
    // here and writes no row.
    QCOMPARE(catalogue.Rows("SELECT InfoName FROM SystemInfo ORDER BY ID"),
             (QStringList{"sysBackupMode", "asSourceDirectory", "asDestinationDirectory", "asDBKey",
                          "isMin", "isTop", "DestinationSerialNumber", "keepVersions",
                          "versionDays", "autoBackupOnArrival"}));
    BackupProperties again;
    // With every row now present, the same load succeeds.
    QVERIFY(LoadSettings(again));
    QCOMPARE(again.asDBKey, properties.asDBKey); // the key is made once and kept
    QVERIFY(again.backupOnDiskArrival);
}

void TestSettingsStore::roundTrip() {
    Catalogue catalogue;
    BackupProperties properties = DefaultBackupProperties();
    properties.strategy = {1, 120, 10, 2, 31, 6, 23, 59};
    // Quotes, backquotes, bars and angle brackets must come back from the catalogue unchanged.
    properties.asSourceDirectory = ">/home/ann/it's mine|</data/a`b|";
    properties.asDestinationDirectory = "/media/ann/O'Neil disk/backup/";
    properties.isMin = true;
    properties.isTop = false;
    // The serial has its top bit set, so it is a negative qint32; it is compared back as unsigned
    // to check that no bit is lost.
    properties.DestinationSerialNumber = qint32(0x9A2B3C4Du);
    properties.keepVersions = false;
    properties.versionDays = 30;
    properties.backupOnDiskArrival = true;
    SaveSettings(properties);
    SaveSettings(properties); // saving again replaces, never adds rows
    QCOMPARE(catalogue.Rows("SELECT COUNT(*) FROM SystemInfo"), QStringList{"10"});
    BackupProperties loaded;
    QVERIFY(LoadSettings(loaded));
    QCOMPARE(loaded.strategy, properties.strategy);
    QCOMPARE(loaded.asSourceDirectory, properties.asSourceDirectory);
    QCOMPARE(loaded.asDestinationDirectory, properties.asDestinationDirectory);
    QCOMPARE(loaded.isMin, true);
    QCOMPARE(loaded.isTop, false);
    QCOMPARE(quint32(loaded.DestinationSerialNumber), 0x9A2B3C4Du);
    QCOMPARE(loaded.asDBKey, properties.asDBKey);
    QCOMPARE(loaded.keepVersions, false);
    QCOMPARE(loaded.versionDays, 30);
    QCOMPARE(loaded.backupOnDiskArrival, true);

    // A catalogue written before versions were kept: on, with no age limit,
    // and the settings still count as complete.
    catalogue.Exec("DELETE FROM SystemInfo WHERE InfoName IN ('keepVersions','versionDays')");
    BackupProperties older;
    QVERIFY(LoadSettings(older));
    QCOMPARE(older.keepVersions, true);
    QCOMPARE(older.versionDays, 0);
    QCOMPARE(older.asDBKey, properties.asDBKey);

    // Settings of a release before the disk-arrival backup: it stays off,
    // and the settings still count as complete.
    catalogue.Exec("DELETE FROM SystemInfo WHERE InfoName='autoBackupOnArrival'");
    BackupProperties beforeArrival;
    QVERIFY(LoadSettings(beforeArrival));
    QCOMPARE(beforeArrival.backupOnDiskArrival, false);
    properties.backupOnDiskArrival = false;
    // The save writes an autoBackupOnArrival row again, now off, and the load reads that row
    // instead of falling back to the missing-row default.
    SaveSettings(properties);
    QVERIFY(LoadSettings(beforeArrival));
    QCOMPARE(beforeArrival.backupOnDiskArrival, false);
}

void TestSettingsStore::doubledRowsAndOddValues() {
    Catalogue catalogue;
    BackupProperties properties = DefaultBackupProperties();
    properties.isTop = false;
    properties.asDestinationDirectory = "/first/";
    SaveSettings(properties);
    // A second isTop row is added after the saved one, and a second destination row whose text is
    // plain and not Base64.
    catalogue.Exec("INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('isTop','AAAAAA==')");
    catalogue.Exec("INSERT INTO SystemInfo (InfoName,InfoValue) VALUES "
                   "('asDestinationDirectory','/second/')");
    // The serial row is made unreadable as Base64.
    catalogue.Exec("UPDATE SystemInfo SET InfoValue='not*base64' WHERE "
                   "InfoName='DestinationSerialNumber'");
    BackupProperties loaded;
    QVERIFY(!LoadSettings(loaded)); // two isTop rows: the boolean read fails
    QVERIFY(loaded.isTop);          // and the default stays
    QCOMPARE(loaded.asDestinationDirectory, QString("/first/")); // a text reads its first row
    // An unreadable serial falls back to -1, as a missing one does.
    QCOMPARE(loaded.DestinationSerialNumber, -1);

    // Where LoadSettings only returned false, reading the doubled row directly with
    // ReadBoolSetting throws a CatalogueError.
    CatalogueQuery query(CatalogueConnectionString());
    try {
        ReadBoolSetting(query, "isTop");
        QFAIL("no error raised");
    } catch (const CatalogueError& error) {
        // The message begins with the name of the setting that could not be read.
        QCOMPARE(error.message(), QString("isTop不能正确取出"));
    }
}

void TestSettingsStore::strategyLengths_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("taken");
    // A stored strategy shorter than 32 bytes is ignored, and the default strategy stays.
    QTest::newRow("31 bytes keep the defaults") << 31 << false;
    QTest::newRow("32 bytes") << 32 << true;
    QTest::newRow("40 bytes are cut to 32") << 40 << true;
}

void TestSettingsStore::strategyLengths() {
    QFETCH(int, length);
    QFETCH(bool, taken);
    Catalogue catalogue;
    SaveSettings(DefaultBackupProperties());
    const BackupStrategy stored{1, 20, 5, 4, 9, 2, 7, 45};
    QByteArray bytes = StrategyToBytes(stored);
    // resize either pads with 0x7f or cuts, so whenever length is at least 32 the first 32 bytes
    // are the stored strategy.
    bytes.resize(length, '\x7f');
    CatalogueQuery query(CatalogueConnectionString());
    WriteBytesSetting(query, "sysBackupMode", bytes);
    query.Release();
    BackupProperties loaded;
    QVERIFY(LoadSettings(loaded)); // the strategy never makes the load fail
    QCOMPARE(loaded.strategy, taken ? stored : BackupStrategy{});
}

void TestSettingsStore::keyRules_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("generated form") << "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}" << true;
    QTest::newRow("all zeros") << "{00000000-0000-0000-0000-000000000000}" << true;
    // The key check ignores letter case, and a lower-case key is kept as it was stored.
    QTest::newRow("lower case") << "{0a1b2c3d-4e5f-6789-abcd-ef0123456789}" << true;
    // Braces are required, and only hex digits may appear within them.
    QTest::newRow("no braces") << "0A1B2C3D-4E5F-6789-ABCD-EF0123456789" << false;
    QTest::newRow("a G") << "{GA1B2C3D-4E5F-6789-ABCD-EF0123456789}" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSettingsStore::keyRules() {
    QFETCH(QString, stored);
    QFETCH(bool, kept);
    Catalogue catalogue;
    BackupProperties properties = DefaultBackupProperties();
    properties.asDBKey = stored;
    SaveSettings(properties);
    BackupProperties loaded;
    // A rejected key makes the load fail and is replaced by a fresh braced GUID that differs from
    // the stored text.
    QCOMPARE(LoadSettings(loaded), kept);
    if (kept)
        QCOMPARE(loaded.asDBKey, stored);
    else
        QVERIFY(IsBracedGuid(loaded.asDBKey) && loaded.asDBKey != stored);
}

// Off (the default) the stored rows stay the seven they always were; on,
// the days are one row more, and switched off again the row goes.
void TestSettingsStore::diskCheckDaysIsARowOnlyWhileOn() {
    Catalogue catalogue;
    BackupProperties properties = DefaultBackupProperties();
    QCOMPARE(properties.diskCheckDays, 0);
    properties.diskCheckDays = 14;
    SaveSettings(properties);
    // The days are stored as 4 bytes with the low byte first: 14 is written as 0x0E 00 00 00
    // before encoding.
    QCOMPARE(catalogue.Rows("SELECT InfoValue FROM SystemInfo WHERE InfoName='diskCheckDays'"),
             QStringList{EncodeSettingBytes(QByteArray("\x0e\0\0\0", 4))});
    BackupProperties loaded;
    QVERIFY(LoadSettings(loaded));
    QCOMPARE(loaded.diskCheckDays, 14);
    properties.diskCheckDays = 0;
    SaveSettings(properties);
    // Set back to 0, the save deletes the row, and the load still succeeds with 0.
    QCOMPARE(catalogue.Rows("SELECT InfoName FROM SystemInfo WHERE InfoName='diskCheckDays'"),
             QStringList{});
    QVERIFY(LoadSettings(loaded));
    QCOMPARE(loaded.diskCheckDays, 0);

    // Before any check has been saved, the last check time is invalid.
    QVERIFY(!LoadLastDiskCheck().isValid());
    const QDateTime checked(QDate(2026, 3, 4), QTime(5, 6, 7));
    SaveLastDiskCheck(checked);
    // Saving twice still leaves one row, and its value is plain yyyy-MM-dd HH:mm:ss text rather
    // than Base64.
    SaveLastDiskCheck(checked);
    QCOMPARE(LoadLastDiskCheck(), checked);
    QCOMPARE(catalogue.Rows("SELECT InfoValue FROM SystemInfo WHERE InfoName='lastDiskCheck'"),
             QStringList{"2026-03-04 05:06:07"});
}

// now is fixed so that each row can be set relative to it; diskCheckDue passes the same time to
// DiskCheckDue.
void TestSettingsStore::diskCheckDue_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<bool>("due");
    const QDateTime now(QDate(2026, 12, 14), QTime(8, 0, 0));
    // With 0 days the checks are off, and a check is never due whatever the last time.
    QTest::newRow("off") << 0 << QDateTime() << false;
    // An invalid last check time makes a check due at once.
    QTest::newRow("never checked") << 7 << QDateTime() << true;
    QTest::newRow("checked a day ago") << 7 << now.addDays(-1) << false;
    // A check becomes due only when the full days have passed: 7 days less one second is not
    // enough, and exactly 7 days is.
    QTest::newRow("checked just under the days") << 7 << now.addDays(-7).addSecs(1) << false;
    QTest::newRow("checked the days ago") << 7 << now.addDays(-7) << true;
    // A last check in the future, as after the clock is set back, is not due.
    QTest::newRow("clock set back") << 1 << now.addDays(3) << false;
}

void TestSettingsStore::diskCheckDue() {
    QFETCH(int, days);
    QFETCH(QDateTime, last);
    QFETCH(bool, due);
    QCOMPARE(DiskCheckDue(days, last, QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0))), due);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
