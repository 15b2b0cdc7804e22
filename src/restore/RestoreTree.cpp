/*
 * Holds the tree as a flat vector of nodes indexed by id, plus a root list and a hash from
 * (parent, text) to child id for exact lookup. AddChild is the only place nodes are created, and
 * it keeps all three in step. Paths enter through AddPathToTree or PathNode. Checks are set per
 * node or per subtree, and CheckedLeafPaths walks the subtrees to rebuild paths from parent links.
 */
#include "restore/RestoreTree.h"

#include "catalogue/BackupPaths.h"

namespace quorvel {

void RestoreTree::Clear() {
    nodes_.clear();
    roots_.clear();
    lookup_.clear();
}

const QList<RestoreNodeId>& RestoreTree::Children(RestoreNodeId id) const {
    // kNoRestoreNode as the id stands for the level above the roots.
    return id == kNoRestoreNode ? roots_ : Node(id).children;
}

RestoreNodeId RestoreTree::FindChild(RestoreNodeId parent, const QString& text) const {
    return lookup_.value(ChildKey{parent, text}, kNoRestoreNode);
}

RestoreNodeId RestoreTree::FindPath(const QString& path) const {
    RestoreNodeId node = kNoRestoreNode;
    for (const QString& component : SplitPath(path)) {
        // Stops at the first missing component, answering kNoRestoreNode. Zero components answer
        // kNoRestoreNode as well.
        node = FindChild(node, component);
        if (node == kNoRestoreNode)
            break;
    }
    return node;
}

RestoreNodeId RestoreTree::AddChild(RestoreNodeId parent, const QString& text) {
    // The id is the next vector index, which stays valid because nodes are never removed. row is
    // the sibling count before the append.
    const RestoreNodeId id = RestoreNodeId(nodes_.size());
    QList<RestoreNodeId>& siblings =
        parent == kNoRestoreNode ? roots_ : nodes_[std::size_t(parent)].children;
    RestoreTreeNode node;
    node.text = text;
    node.parent = parent;
    node.row = int(siblings.size());
    siblings.append(id);
    nodes_.push_back(std::move(node));
    // Callers add a child only after FindChild missed, so each (parent, text) key maps to exactly
    // one node.
    lookup_.insert(ChildKey{parent, text}, id);
    return id;
}

RestoreNodeId RestoreTree::AddPathToTree(const QStringList& components, bool isFile,
                                         RestoreNodeId below) {
    if (components.isEmpty())
        return kNoRestoreNode;
    RestoreNodeId current = below;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const RestoreNodeId found = FindChild(current, components[i]);
        if (found == kNoRestoreNode) {
            current = AddChild(current, components[i]);
            continue;
        }
        // The whole path is there and its last node has children: a folder
        // met again stays as it is.
        if (i + 1 == components.size() && !nodes_[std::size_t(found)].children.isEmpty())
            return found;
        current = found;
    }
    // The last node's kind is overwritten. A childless folder met again with isFile true becomes a
    // file.
    nodes_[std::size_t(current)].isFile = isFile;
    return current;
}

RestoreNodeId RestoreTree::PathNode(const QStringList& components) {
    RestoreNodeId current = kNoRestoreNode;
    for (const QString& component : components) {
        const RestoreNodeId found = FindChild(current, component);
        // Unlike AddPathToTree, this never touches isFile.
        current = found == kNoRestoreNode ? AddChild(current, component) : found;
    }
    return current;
}

void RestoreTree::SetNodeChecked(RestoreNodeId id, bool checked) {
    nodes_[std::size_t(id)].checked = checked;
}

void RestoreTree::SetSubtreeChecked(RestoreNodeId id, bool checked) {
    ForEachInSubtree(id, [&](RestoreNodeId node) { nodes_[std::size_t(node)].checked = checked; });
}

void RestoreTree::ForEachInSubtree(RestoreNodeId id,
                                   const std::function<void(RestoreNodeId)>& visit) const {
    // Iterative, so a very deep path cannot exhaust the stack.
    std::vector<RestoreNodeId> pending{id};
    while (!pending.empty()) {
        const RestoreNodeId node = pending.back();
        pending.pop_back();
        visit(node);
        const QList<RestoreNodeId>& children = Node(node).children;
        // Children are pushed in reverse so the first child pops first, giving a preorder in
        // insertion order.
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            pending.push_back(children[i]);
    }
}

QString RestoreTree::PathOf(RestoreNodeId id, QChar separator) const {
    QStringList texts;
    // Climbs the parent links and prepends each text. A root with empty text and child "a" gives
    // "/a".
    for (RestoreNodeId node = id; node != kNoRestoreNode; node = Node(node).parent)
        texts.prepend(Node(node).text);
    return texts.join(separator);
}

QStringList RestoreTree::CheckedLeafPaths(QChar separator) const {
    QStringList paths;
    for (const RestoreNodeId root : roots_)
        ForEachInSubtree(root, [&](RestoreNodeId node) {
            const RestoreTreeNode& n = Node(node);
            // Only checked leaves count, so a checked folder whose children are all unchecked adds
            // nothing.
            if (n.checked && n.children.isEmpty())
                paths.append(PathOf(node, separator));
        });
    return paths;
}

QString RestoreTree::DisplayText(RestoreNodeId id) const {
    const RestoreTreeNode& node = Node(id);
    if (node.text.isEmpty() && node.parent == kNoRestoreNode)
        return QStringLiteral("/");
    return node.text;
}

QString FileExtension(const QString& name) {
    // "a.tar.gz" gives ".gz", "README" gives the empty text, and ".bashrc" gives all of ".bashrc".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace quorvel
