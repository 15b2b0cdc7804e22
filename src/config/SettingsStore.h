#pragma once

#include "config/BackupProperties.h"

#include <QByteArray>
#include <QString>

namespace quorvel {

class CatalogueQuery;

// Settings live in SystemInfo, one row per key. Each accessor closes the
// query before changing its statement; statement failures raise.
void WriteTextSetting(CatalogueQuery& query, const QString& key, const QString& text);
QString ReadTextSetting(CatalogueQuery& query, const QString& key);
void WriteBytesSetting(CatalogueQuery& query, const QString& key, const QByteArray& bytes);
// count bytes into buffer; false (buffer zeroed) when the stored value is
// missing, doubled, not in the alphabet or holds fewer than count bytes.
bool ReadBytesSetting(CatalogueQuery& query, const QString& key, QByteArray& buffer, int count);
void WriteIntSetting(CatalogueQuery& query, const QString& key, qint32 value);
qint32 ReadIntSetting(CatalogueQuery& query, const QString& key); // -1 on failure
void WriteBoolSetting(CatalogueQuery& query, const QString& key, bool value);
bool ReadBoolSetting(CatalogueQuery& query, const QString& key); // raises on failure

// The bytes encoding (standard Base64, padded) and its decoding rules.
QString EncodeSettingBytes(const QByteArray& bytes);
bool DecodeSettingBytes(const QString& text, QByteArray& buffer, int count);

// "{" 8-4-4-4-12 hex digits "}".
bool IsBracedGuid(const QString& text);

// Resets the record to its defaults and loads it from the catalogue; false
// when a key was missing or unreadable (so it should be saved at once).
bool LoadSettings(BackupProperties& properties);
void SaveSettings(const BackupProperties& properties);

} // namespace quorvel
