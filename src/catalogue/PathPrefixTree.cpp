/*
 * Builds a tree of path components in one flat vector, where each node refers to its children by
 * index, then reads source folders from it. Add walks down through ChildOf, which reuses or
 * appends children. SourceFolders starts at each top-level node, and DeepestFolder follows single
 * chains of folders below it.
 */
#include "catalogue/PathPrefixTree.h"

#include "catalogue/BackupPaths.h"

namespace quorvel {

PathPrefixTree::PathPrefixTree() {
    Clear();
}

void PathPrefixTree::Clear() {
    nodes_.clear();
    // Node 0 must always exist, because Add and SourceFolders both start from it.
    nodes_.push_back(Node{});
}

int PathPrefixTree::ChildOf(int parent, const QString& text, QChar separator) {
    const auto found = nodes_[std::size_t(parent)].childByText.constFind(text);
    if (found != nodes_[std::size_t(parent)].childByText.cend())
        return found.value();
    const int child = int(nodes_.size());
    nodes_.push_back(Node{text, separator, {}, {}});
    // The reference is taken only after push_back, which may reallocate the vector and leave
    // earlier references dangling.
    Node& node = nodes_[std::size_t(parent)];
    node.children.push_back(child);
    node.childByText.insert(text, child);
    return child;
}

void PathPrefixTree::Add(const QString& path, QChar separator) {
    int node = 0;
    for (const QString& component : SplitPath(path, separator))
        node = ChildOf(node, component, separator);
}

QString PathPrefixTree::DeepestFolder(int node, QString folder) const {
    for (;;) {
        const Node& current = nodes_[std::size_t(node)];
        if (current.children.empty())
            return folder;
        const int first = current.children.front();
        // A lone child that is a leaf is a file, so it is never appended. For "C:\a\b\f.txt"
        // alone, the result is "C:\a\b".
        if (nodes_[std::size_t(first)].children.empty() || current.children.size() > 1)
            return folder;
        folder += current.separator + nodes_[std::size_t(first)].text;
        node = first;
    }
}

QStringList PathPrefixTree::SourceFolders() const {
    QStringList folders;
    for (const int top : nodes_.front().children) {
        const Node& node = nodes_[std::size_t(top)];
        // A top node with text, or with a '\' separator, stands for a drive. The empty top node
        // with '/' holds the absolute Unix paths.
        if (!node.text.isEmpty() || node.separator != QLatin1Char('/')) {
            folders.append(DeepestFolder(top, node.text));
            continue;
        }
        bool root = false;
        for (const int child : node.children) {
            const Node& below = nodes_[std::size_t(child)];
            if (below.children.empty())
                root = true;
            else
                folders.append(DeepestFolder(child, node.separator + below.text));
        }
        // The root folder is added at most once, as the empty text.
        if (root || node.children.empty())
            folders.append(QString());
    }
    return folders;
}

QChar SeparatorOfPath(const QString& path) {
    // A path holding both kinds of separator counts as '/'.
    return path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char('/')) ? QLatin1Char('\\')
                                                                                : QLatin1Char('/');
}

} // namespace quorvel
