#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace quorvel {

// A node of the restore tree, by its place in the tree's node list.
using RestoreNodeId = int;
inline constexpr RestoreNodeId kNoRestoreNode = -1;

// One path component of the tree: a folder, or a file the catalogue holds.
struct RestoreTreeNode {
    QString text;                          // the component, exactly as recorded
    RestoreNodeId parent = kNoRestoreNode; // kNoRestoreNode for a root node
    int row = 0;                           // place among its siblings
    QList<RestoreNodeId> children;         // in the order they were added
    bool isFile = false;                   // shown with the file's icon, not the folder's
    bool checked = false;                  // new nodes are unchecked
};

// Every folder and file the catalogue has recorded, as a tree of path
// components with a check box on each node. Nodes are never removed, so a
// node id stays valid until Clear; a view can keep ids as its item data.
class RestoreTree {
public:
    void Clear();
    bool IsEmpty() const { return nodes_.empty(); }
    int NodeCount() const { return int(nodes_.size()); }

    // The root nodes, and any node's children, in insertion order.
    const QList<RestoreNodeId>& Roots() const { return roots_; }
    const RestoreTreeNode& Node(RestoreNodeId id) const { return nodes_[std::size_t(id)]; }
    const QList<RestoreNodeId>& Children(RestoreNodeId id) const;
    // The child of parent (kNoRestoreNode: a root) whose text is text exactly.
    RestoreNodeId FindChild(RestoreNodeId parent, const QString& text) const;
    // The node of an absolute path, component by component from a root;
    // kNoRestoreNode when the tree lacks it.
    RestoreNodeId FindPath(const QString& path) const;

    // Inserts one path given as its components: existing nodes are met by
    // exact text, missing ones are added as the last sibling at their level.
    // The last node becomes a file (isFile) or a folder, unless the whole
    // path already existed and its last node has children: then nothing
    // changes. Answers the last node (kNoRestoreNode for no components).
    // With below given, the components start under that node.
    RestoreNodeId AddPathToTree(const QStringList& components, bool isFile,
                                RestoreNodeId below = kNoRestoreNode);
    // The node of a path, made where missing (as folders) without changing
    // the kind of an existing one; kNoRestoreNode for no components.
    RestoreNodeId PathNode(const QStringList& components);

    bool IsNodeChecked(RestoreNodeId id) const { return Node(id).checked; }
    // The node alone.
    void SetNodeChecked(RestoreNodeId id, bool checked);
    // The node and every node below it. Nothing propagates upward.
    void SetSubtreeChecked(RestoreNodeId id, bool checked);
    // Visits the node and every node below it, depth first, in order.
    void ForEachInSubtree(RestoreNodeId id, const std::function<void(RestoreNodeId)>& visit) const;

    // The path of a node: its ancestors' texts from the root down, each
    // followed by separator, then its own text.
    QString PathOf(RestoreNodeId id, QChar separator = QLatin1Char('/')) const;
    // The paths of every checked node that has no children, in tree order.
    QStringList CheckedLeafPaths(QChar separator = QLatin1Char('/')) const;

    // What a view shows for a node: its text, or "/" for the root of
    // absolute paths (whose first component is empty).
    QString DisplayText(RestoreNodeId id) const;

private:
    struct ChildKey {
        RestoreNodeId parent;
        QString text;
        bool operator==(const ChildKey& other) const {
            return parent == other.parent && text == other.text;
        }
    };
    friend size_t qHash(const ChildKey& key, size_t seed) {
        return qHashMulti(seed, key.parent, key.text);
    }
    RestoreNodeId AddChild(RestoreNodeId parent, const QString& text);

    std::vector<RestoreTreeNode> nodes_;
    QList<RestoreNodeId> roots_;
    QHash<ChildKey, RestoreNodeId> lookup_;
};

// The extension of a file name for its icon: the text from the last "."
// ("." included), compared exactly; the empty text when there is none.
QString FileExtension(const QString& name);

} // namespace quorvel
