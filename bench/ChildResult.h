#pragma once

#include <QHash>
#include <QString>

namespace quorvel::bench {

// What a measuring child process hands back to the benchmark: named values,
// one "name=value" line each, in a file the benchmark names.
class ChildResult {
public:
    void Set(const QString& name, const QString& value) { values_.insert(name, value); }
    void Set(const QString& name, double value) { Set(name, QString::number(value, 'f', 6)); }
    void Set(const QString& name, qint64 value) { Set(name, QString::number(value)); }
    void Set(const QString& name, int value) { Set(name, QString::number(value)); }

    QString Text(const QString& name) const { return values_.value(name); }
    double Number(const QString& name) const { return values_.value(name).toDouble(); }
    qint64 Integer(const QString& name) const { return values_.value(name).toLongLong(); }
    bool Has(const QString& name) const { return values_.contains(name); }

    // False when the file cannot be written (read: nothing is set).
    bool Write(const QString& path) const;
    static ChildResult Read(const QString& path);

private:
    QHash<QString, QString> values_;
};

} // namespace quorvel::bench
