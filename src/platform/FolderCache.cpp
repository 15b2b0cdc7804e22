#include "platform/FolderCache.h"

#include "platform/PathCodec.h"

#include <cerrno>

namespace quorvel {

namespace {

// The key of the first count components; a component holds no '/'.
QString KeyOf(const QStringList& components, qsizetype count) {
    return count == 0 ? QString() : components.mid(0, count).join(QLatin1Char('/'));
}

} // namespace

FolderCache::FolderCache(std::size_t capacity) : capacity_(capacity < 2 ? 2 : capacity) {}

void FolderCache::Clear() {
    open_.clear();
}

void FolderCache::Keep(const QString& key, Folder folder, bool made) {
    if (open_.size() >= capacity_) {
        // The least recently used goes; a scan of a few dozen entries.
        auto oldest = open_.begin();
        for (auto it = open_.begin(); it != open_.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        open_.erase(oldest);
    }
    open_.insert_or_assign(key, Entry{std::move(folder), ++clock_, made});
}

const Folder& FolderCache::Reach(const Folder& root, const QStringList& components, bool make,
                                 bool* made) {
    if (made)
        *made = false;
    QStringList steps;
    steps.reserve(components.size());
    for (const QString& component : components)
        if (!component.isEmpty())
            steps.append(component);
    // The deepest folder on the way already open.
    qsizetype depth = steps.size();
    auto found = open_.end();
    for (; depth > 0; --depth) {
        found = open_.find(KeyOf(steps, depth));
        if (found != open_.end())
            break;
    }
    if (depth == steps.size() && found != open_.end()) {
        found->second.used = ++clock_;
        if (made)
            *made = found->second.made;
        return found->second.folder;
    }
    if (steps.isEmpty()) {
        spare_ = root.Descend({}, false);
        return spare_;
    }
    const Folder* from = &root;
    bool fromMade = false;
    if (depth > 0) {
        found->second.used = ++clock_;
        from = &found->second.folder;
        fromMade = found->second.made;
    }
    // Each folder on the rest of the way is kept, so the next file's folder
    // beside this one starts from their common parent.
    for (qsizetype i = depth; i < steps.size(); ++i) {
        const QByteArray name = EncodePath(steps[i]);
        // "." and ".." would step around the rule of one folder down at a
        // time, and a NUL would cut the name short.
        if (name == "." || name == ".." || name.contains('\0')) {
            spare_ = root.Descend(QStringList{steps[i]}, false); // refused the same way
            return spare_;
        }
        bool created = false;
        Folder next = make ? from->MakeChild(name, &created) : from->Child(name);
        if (!next.IsOpen()) {
            spare_ = std::move(next);
            return spare_;
        }
        const QString key = KeyOf(steps, i + 1);
        fromMade = fromMade || created;
        Keep(key, std::move(next), fromMade);
        from = &open_.find(key)->second.folder;
    }
    if (made)
        *made = fromMade;
    return *from;
}

} // namespace quorvel
