#include "restore/RestorePlan.h"

#include "catalogue/CatalogueQuery.h"
#include "disks/CopyVersions.h"
#include "engine/CatalogueRead.h"
#include "platform/ContentDigest.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {

// Which recorded paths the chosen paths take: a path itself, or any path
// below it as a folder; every path when none is chosen.
class ChosenPaths {
public:
    explicit ChosenPaths(const QStringList& chosen) {
        for (QString path : chosen) {
            while (path.endsWith(QLatin1Char('/')))
                path.chop(1);
            paths_.append(path);
        }
        met_.fill(false, paths_.size());
    }

    // Whether path is taken; with met, the chosen paths taking it count as met.
    bool Take(const QString& path, bool met) {
        if (paths_.isEmpty())
            return true;
        bool taken = false;
        for (qsizetype i = 0; i < paths_.size(); ++i) {
            const QString& chosen = paths_[i];
            if (path.startsWith(chosen) &&
                (path.size() == chosen.size() || path[chosen.size()] == QLatin1Char('/'))) {
                taken = true;
                if (met)
                    met_[i] = true;
            }
        }
        return taken;
    }

    QStringList Unmet(const QStringList& chosen) const {
        QStringList unmet;
        for (qsizetype i = 0; i < paths_.size(); ++i)
            if (!met_[i])
                unmet.append(chosen[i]);
        return unmet;
    }

private:
    QStringList paths_;
    QList<bool> met_;
};

// One recorded copy of a taken path, as small as the choice allows: the
// path only as a 128-bit digest (a chance collision among a million paths
// is below 10^-26), the task as an index into the tasks met.
struct Candidate {
    Digest128 path;
    qint64 rowId = 0;
    qint32 task = 0;
};

struct TaskOfCopies {
    TaskOrder order;
    quint32 volumeSerial = 0;
};

} // namespace

RestorePlan BuildRestorePlan(CatalogueQuery& query, const QStringList& chosen,
                             std::optional<qint64> asOfNs) {
    ChosenPaths paths(chosen);
    std::vector<TaskOfCopies> tasks;
    QHash<qint64, qint32> taskIndex;
    std::vector<Candidate> candidates;
    for (CopyVersionRows rows(query, false); !rows.AtEnd();) {
        const CopyVersion copy = rows.Take();
        const bool inTime = !asOfNs || copy.order.startNs <= *asOfNs;
        if (!paths.Take(copy.sourcePath, inTime) || copy.sourcePath.endsWith(QLatin1Char('/')))
            continue;
        auto task = taskIndex.constFind(copy.order.id);
        if (task == taskIndex.cend()) {
            task = taskIndex.insert(copy.order.id, qint32(tasks.size()));
            tasks.push_back({copy.order, copy.volumeSerial});
        }
        candidates.push_back({Digest128Of(copy.sourcePath.utf16(),
                                          std::size_t(copy.sourcePath.size()) * sizeof(char16_t)),
                              copy.rowId, task.value()});
    }
    query.Close();

    // The tasks by their place in time, then each path's copies newest first
    // (as a path's versions are ordered everywhere: task, then row).
    std::vector<qint32> byTime(tasks.size());
    for (std::size_t i = 0; i < byTime.size(); ++i)
        byTime[i] = qint32(i);
    std::sort(byTime.begin(), byTime.end(), [&](qint32 a, qint32 b) {
        return tasks[std::size_t(a)].order < tasks[std::size_t(b)].order;
    });
    std::vector<qint32> rank(tasks.size());
    for (std::size_t i = 0; i < byTime.size(); ++i)
        rank[std::size_t(byTime[i])] = qint32(i);
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.path != b.path)
            return a.path < b.path;
        const qint32 ra = rank[std::size_t(a.task)], rb = rank[std::size_t(b.task)];
        if (ra != rb)
            return ra > rb;
        return a.rowId > b.rowId;
    });

    RestorePlan plan;
    QList<quint32> newerDisks; // the disks of the newer copies of the path at hand
    for (std::size_t first = 0; first < candidates.size();) {
        std::size_t end = first;
        while (end < candidates.size() && candidates[end].path == candidates[first].path)
            ++end;
        newerDisks.clear();
        for (std::size_t i = first; i < end; ++i) {
            const TaskOfCopies& task = tasks[std::size_t(candidates[i].task)];
            if (!asOfNs || task.order.startNs <= *asOfNs) {
                plan.byDisk[task.volumeSerial].Planned.append(
                    {candidates[i].rowId, task.order.id, !newerDisks.contains(task.volumeSerial)});
                ++plan.files;
                break;
            }
            newerDisks.append(task.volumeSerial);
        }
        first = end;
    }
    candidates = {};
    for (auto& [serial, info] : plan.byDisk)
        std::sort(info.Planned.begin(), info.Planned.end(),
                  [](const PlannedCopy& a, const PlannedCopy& b) { return a.rowId < b.rowId; });
    plan.unmatched = paths.Unmet(chosen);
    return plan;
}

QList<RestoreFile> ReadPlannedFiles(CatalogueQuery& query, const QList<PlannedCopy>& planned) {
    if (planned.isEmpty())
        return {};
    // The row numbers are the catalogue's own integers: written into the
    // statement, nothing from outside is.
    QString ids;
    QHash<qint64, qsizetype> at;
    for (qsizetype i = 0; i < planned.size(); ++i) {
        if (i > 0)
            ids += QLatin1Char(',');
        ids += QString::number(planned[i].rowId);
        at.insert(planned[i].rowId, i);
    }
    QList<std::optional<RestoreFile>> files(planned.size());
    for (CopyVersionRows rows(query, true,
                              QStringLiteral("BackupLog.ID IN (") + ids + QLatin1Char(')'));
         !rows.AtEnd();) {
        CopyVersion copy = rows.Take();
        const auto found = at.constFind(copy.rowId);
        // A row recorded under two tasks of one number comes once for each.
        if (found == at.cend() || planned[found.value()].taskId != copy.order.id)
            continue;
        copy.newestOnDisk = planned[found.value()].newestOnDisk;
        files[found.value()] =
            RestoreFile{copy.sourcePath, copy.StoredPath(), copy.sourceFolder, copy.destDir,
                        copy.size,       copy.fileTime,     copy.digest};
    }
    query.Close();
    QList<RestoreFile> read;
    read.reserve(planned.size());
    for (std::optional<RestoreFile>& file : files)
        if (file)
            read.append(std::move(*file));
    return read;
}

std::optional<QList<RestoreFile>>
ReadPlannedBatch(CatalogueQuery& query, const QList<PlannedCopy>& planned, qsizetype at) {
    const QList<PlannedCopy> batch = planned.mid(at, kPlannedBatch);
    return ReadCatalogue(query, [&] { return ReadPlannedFiles(query, batch); });
}

} // namespace quorvel
