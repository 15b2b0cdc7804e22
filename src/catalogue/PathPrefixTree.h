#pragma once

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace quorvel {

// The paths of one backup run as a tree of their components, from which the
// source folders of the run are worked out. Children keep the order in which
// they were first added; a hash finds a child by its exact text.
class PathPrefixTree {
public:
    PathPrefixTree();

    void Clear();

    // Splits path with SplitPath at separator and walks down from the top,
    // reusing the child whose text equals the component exactly (letter case
    // included) and adding the missing ones as last children.
    void Add(const QString& path, QChar separator);

    // One folder per top-level node, in tree order: the node's text, then as
    // long as the current node's first child has children of its own and no
    // next sibling, a separator and that child's text. So it is the deepest
    // folder that holds every path below that node.
    //
    // An absolute path with '/' has the empty text as its first component, so
    // all of them share one top node. There the folders directly below the
    // root take the place of drives: each gives its own source folder
    // ("/home/…", "/srv/…"), and files lying directly in "/" give the root
    // folder, the empty text (so that folder + "/" + name is the path).
    QStringList SourceFolders() const;

private:
    struct Node {
        QString text;
        QChar separator;
        std::vector<int> children; // in insertion order
        QHash<QString, int> childByText;
    };
    int ChildOf(int parent, const QString& text, QChar separator);
    QString DeepestFolder(int node, QString folder) const;

    std::vector<Node> nodes_; // nodes_[0] is the root above the top-level nodes
};

// The separator of a stored source path: '\' for a Windows path (one with a
// backslash and no slash), else '/'.
QChar SeparatorOfPath(const QString& path);

} // namespace quorvel
