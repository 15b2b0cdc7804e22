#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <ctime>
#include <vector>

namespace quorvel::bench {

// How a generated tree looks.
struct DataSetShape {
    QString name; // "D1"
    int files = 0;
    int folders = 0;  // below the root, the root not counted
    int maxDepth = 1; // 1: every folder directly below the root
    qint64 minSize = 0;
    qint64 maxSize = 0;
    bool logUniformSizes = false; // else uniform
};

// A tree of files made from a fixed seed: the same shape and seed give the
// same folders, names, sizes, contents and last-write times on every run.
class DataSet {
public:
    // Writes the tree below root, which must not exist yet. Throws
    // std::runtime_error naming the path that failed.
    static DataSet Generate(const DataSetShape& shape, const QString& root, quint64 seed);

    const DataSetShape& shape() const { return shape_; }
    QString root() const { return root_; } // no trailing "/"
    int files() const { return int(files_.size()); }
    qint64 bytes() const { return bytes_; }

    // Sets the last-write time of a seeded choice of files (the fraction of
    // them, at least one) to when; answers how many. Throws on failure.
    int Touch(double fraction, std::time_t when, quint64 seed) const;

    // Writes new files (the fraction of the set's files, at least one) of the
    // set's size distribution into a seeded choice of its folders, with last
    // write time when and names no earlier call used; answers how many. The
    // set counts them from then on. Throws on failure.
    int AddFiles(double fraction, std::time_t when, quint64 seed);

    // The last-write time the generator gives every file, before any touch.
    static constexpr std::time_t kFirstWriteTime = 1704096000; // 2024-01-01 08:00 UTC

private:
    DataSetShape shape_;
    QString root_;
    std::vector<QByteArray> folders_; // below the root, as bytes
    std::vector<QByteArray> files_;   // paths, as bytes
    qint64 bytes_ = 0;
};

// Regular files below a folder, at every depth, without following links.
qint64 CountFilesBelow(const QString& folder);

} // namespace quorvel::bench
