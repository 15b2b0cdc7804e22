/*
 * Keeps the settings record as rows of the catalogue's SystemInfo table, one InfoName/InfoValue
 * row per key. Every value is stored as text: byte values as Base64, integers as their four
 * little-endian bytes in Base64, and booleans as the integers 1 or 0. Writers replace a key by
 * deleting then inserting, and byte readers accept a key only when exactly one row exists.
 * LoadSettings starts from the defaults and reports false when a needed key is unreadable;
 * SaveSettings writes every key back.
 */
#include "config/SettingsStore.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/SqlQuoting.h"
#include "config/DiskCheckSchedule.h"

#include <QRegularExpression>
#include <QUuid>
#include <QtEndian>

#include <cstring>

namespace quorvel {

namespace {

// Indices 0–63 are the Base64 digits. Index 64 is "=", which the decoder treats as padding by
// index.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

void SetSql(CatalogueQuery& query, const QString& sql) {
    // The previous statement is closed before new SQL is set on the same query.
    query.Close();
    query.SetSql(sql);
}

} // namespace

BackupProperties DefaultBackupProperties() {
    BackupProperties properties;
    // The new key is upper-case and braced, the form IsBracedGuid accepts.
    properties.asDBKey = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    return properties;
}

void WriteTextSetting(CatalogueQuery& query, const QString& key, const QString& text) {
    // Deleting before inserting leaves exactly one row per key, which ReadBytesSetting requires.
    SetSql(query, u"DELETE FROM SystemInfo WHERE InfoName='" + QuoteSqlText(key) + u'\'');
    query.ExecSql();
    SetSql(query, u"INSERT INTO SystemInfo (InfoName,InfoValue) VALUES ('" + QuoteSqlText(key) +
                      u"','" + QuoteSqlText(text) + u"')");
    query.ExecSql();
}

QString ReadTextSetting(CatalogueQuery& query, const QString& key) {
    SetSql(query, u"SELECT InfoValue FROM SystemInfo WHERE InfoName='" + QuoteSqlText(key) + u'\'');
    query.Open();
    QString value;
    // A missing row gives an empty string.
    if (!query.Eof()) {
        query.First();
        value = query.FieldAsString(0);
    }
    query.Close();
    return value;
}

QString EncodeSettingBytes(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64Encoding));
}

// Hand-written: a longer value must succeed with its first bytes, and a
// character other than "=" after a "=" must fail, unlike QByteArray::fromBase64.
bool DecodeSettingBytes(const QString& text, QByteArray& buffer, int count) {
    // On any failure the buffer stays filled with zeros.
    buffer = QByteArray(count, '\0');
    if (text.size() % 4 != 0)
        return false;
    QList<int> indices;
    indices.reserve(text.size());
    bool padSeen = false;
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        // A zero byte would otherwise match the alphabet's terminating NUL.
        const char* found = low ? std::strchr(kAlphabet, low) : nullptr;
        if (!found)
            return false;
        const int index = int(found - kAlphabet);
        // After the first "=" only more "=" may follow, so "AB=C" fails.
        if (padSeen && index != 64)
            return false;
        padSeen = padSeen || index == 64;
        indices.append(index);
    }
    int produced = 0;
    // Decoding stops as soon as count bytes exist, so the rest of a longer value is never used.
    for (qsizetype group = 0; group + 3 < indices.size() && produced < count; group += 4) {
        const int a = indices[group], b = indices[group + 1], c = indices[group + 2],
                  d = indices[group + 3];
        // Padding in the first two places of a group yields nothing, so decoding stops.
        if (a == 64 || b == 64)
            break;
        // Masking with 63 turns a padding index of 64 into 0 bits.
        const int bytes[3] = {(a << 2) | (b >> 4), ((b & 15) << 4) | (c & 63) >> 2,
                              ((c & 3) << 6) | (d & 63)};
        // For example, "AQAAAA==" decodes as 01 00 00 from "AQAA", then one byte 00 from "AA==",
        // four bytes in total.
        const int available = c == 64 ? 1 : d == 64 ? 2 : 3;
        for (int i = 0; i < available && produced < count; ++i)
            buffer[produced++] = char(bytes[i] & 0xFF);
        if (available < 3)
            break;
    }
    // A value that decodes to fewer bytes than count fails.
    return produced == count;
}

void WriteBytesSetting(CatalogueQuery& query, const QString& key, const QByteArray& bytes) {
    WriteTextSetting(query, key, EncodeSettingBytes(bytes));
}

bool ReadBytesSetting(CatalogueQuery& query, const QString& key, QByteArray& buffer, int count) {
    buffer = QByteArray(count, '\0');
    SetSql(query, u"SELECT COUNT(*) FROM SystemInfo WHERE InfoName='" + QuoteSqlText(key) + u'\'');
    query.Open();
    const int rows = query.Eof() ? 0 : query.FieldAsInteger(0);
    query.Close();
    // A missing key fails, and so does a key with two or more rows.
    if (rows != 1)
        return false;
    return DecodeSettingBytes(ReadTextSetting(query, key), buffer, count);
}

void WriteIntSetting(CatalogueQuery& query, const QString& key, qint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(value, bytes.data());
    WriteBytesSetting(query, key, bytes);
}

qint32 ReadIntSetting(CatalogueQuery& query, const QString& key) {
    QByteArray bytes;
    // An unreadable or missing key reads as -1.
    if (!ReadBytesSetting(query, key, bytes, 4))
        return -1;
    return qFromLittleEndian<qint32>(bytes.constData());
}

void WriteBoolSetting(CatalogueQuery& query, const QString& key, bool value) {
    WriteIntSetting(query, key, value ? 1 : 0);
}

bool ReadBoolSetting(CatalogueQuery& query, const QString& key) {
    QByteArray bytes;
    // Unlike ReadIntSetting, a missing or unreadable boolean raises, so callers can tell "absent"
    // from "false".
    if (!ReadBytesSetting(query, key, bytes, 4))
        throw CatalogueError(key + QStringLiteral("不能正确取出"));
    // Only the value 1 counts as true; any other stored integer reads false.
    return qFromLittleEndian<qint32>(bytes.constData()) == 1;
}

bool IsBracedGuid(const QString& text) {
    // Anchored to the whole text ("$" would also match before a final line feed).
    static const QRegularExpression guid(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\})")));
    return guid.match(text).hasMatch();
}

bool LoadSettings(BackupProperties& properties) {
    // Starting from the defaults means a missing key keeps its default. An unusable stored key
    // leaves the freshly generated one in place.
    properties = DefaultBackupProperties();
    bool ok = true;
    CatalogueQuery query(CatalogueConnectionString());

    QByteArray strategy;
    const bool strategyStored =
        ReadBytesSetting(query, QStringLiteral("sysBackupMode"), strategy, kStrategyBytes);
    if (strategyStored)
        properties.strategy = StrategyFromBytes(strategy);
    properties.asSourceDirectory = ReadTextSetting(query, QStringLiteral("asSourceDirectory"));
    properties.asDestinationDirectory =
        ReadTextSetting(query, QStringLiteral("asDestinationDirectory"));
    const QString key = ReadTextSetting(query, QStringLiteral("asDBKey"));
    if (IsBracedGuid(key))
        properties.asDBKey = key;
    else
        ok = false;
    // A missing serial reads as -1 and is not counted as incomplete.
    properties.DestinationSerialNumber =
        ReadIntSetting(query, QStringLiteral("DestinationSerialNumber"));
    // Missing in catalogues of earlier releases, and while off: no fault.
    properties.diskCheckDays =
        qBound(0, ReadIntSetting(query, QStringLiteral("diskCheckDays")), kMostDiskCheckDays);
    try {
        properties.isMin = ReadBoolSetting(query, QStringLiteral("isMin"));
    } catch (const CatalogueError&) {
        // isMin and isTop are required: if either is missing, the whole record is reported
        // incomplete.
        ok = false;
    }
    try {
        properties.isTop = ReadBoolSetting(query, QStringLiteral("isTop"));
    } catch (const CatalogueError&) {
        ok = false;
    }
    // Settings of later versions: a catalogue without them keeps versions
    // with no age limit, and is not taken as incomplete for it.
    try {
        properties.keepVersions = ReadBoolSetting(query, QStringLiteral("keepVersions"));
    } catch (const CatalogueError&) {
        properties.keepVersions = true;
    }
    // A missing row gives -1, which becomes 0, meaning no age limit.
    properties.versionDays = qMax(0, ReadIntSetting(query, QStringLiteral("versionDays")));
    // Settings of earlier releases lack the row and keep backing up only on
    // schedule; a catalogue with no settings yet is a new installation.
    try {
        properties.backupOnDiskArrival =
            ReadBoolSetting(query, QStringLiteral("autoBackupOnArrival"));
    } catch (const CatalogueError&) {
        // The option is on only when neither the strategy nor the key row exists, which is the
        // case for a new catalogue.
        properties.backupOnDiskArrival = !strategyStored && key.isEmpty();
    }
    query.Close();
    query.Release();
    return ok;
}

void SaveSettings(const BackupProperties& properties) {
    CatalogueQuery query(CatalogueConnectionString());
    WriteBytesSetting(query, QStringLiteral("sysBackupMode"), StrategyToBytes(properties.strategy));
    WriteTextSetting(query, QStringLiteral("asSourceDirectory"), properties.asSourceDirectory);
    WriteTextSetting(query, QStringLiteral("asDestinationDirectory"),
                     properties.asDestinationDirectory);
    WriteTextSetting(query, QStringLiteral("asDBKey"), properties.asDBKey);
    WriteBoolSetting(query, QStringLiteral("isMin"), properties.isMin);
    WriteBoolSetting(query, QStringLiteral("isTop"), properties.isTop);
    WriteIntSetting(query, QStringLiteral("DestinationSerialNumber"),
                    properties.DestinationSerialNumber);
    WriteBoolSetting(query, QStringLiteral("keepVersions"), properties.keepVersions);
    WriteIntSetting(query, QStringLiteral("versionDays"), properties.versionDays);
    WriteBoolSetting(query, QStringLiteral("autoBackupOnArrival"), properties.backupOnDiskArrival);
    // A positive value is stored clamped to 365; 0 or less deletes the row, so "off" is stored as
    // the row's absence.
    if (properties.diskCheckDays > 0) {
        WriteIntSetting(query, QStringLiteral("diskCheckDays"),
                        qMin(properties.diskCheckDays, kMostDiskCheckDays));
    } else {
        query.Close();
        query.SetSql(QStringLiteral("DELETE FROM SystemInfo WHERE InfoName='diskCheckDays'"));
        query.ExecSql();
    }
    query.Close();
    query.Release();
}

} // namespace quorvel
