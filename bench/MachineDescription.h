#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace quorvel::bench {

// Where the numbers were measured: one "- name: value" Markdown line each for
// the date, the commit, the processors, the memory, the kernel, the
// filesystems of the given folders (what each holds, its path) and the
// versions of the tools compared; the load average now and the one given
// from when the run began (the machine may be shared).
QStringList DescribeMachine(const QList<QPair<QString, QString>>& folders,
                            const QString& loadAtStart);

// The system's load averages over 1, 5 and 15 minutes.
QString LoadAverage();

} // namespace quorvel::bench
