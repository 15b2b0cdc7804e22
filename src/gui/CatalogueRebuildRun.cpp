/*
 * Refuses an empty folder, runs the rebuild guarded and tells the user how it went; if the rebuild
 * raises, the result is false and neither the failure nor the success notice is shown.
 */
#include "gui/CatalogueRebuildRun.h"

#include "engine/Prompts.h"
#include "gui/ErrorBox.h"

namespace quorvel {

bool RunCatalogueRebuild(Prompts& prompts, const CatalogueRebuilder& rebuild, const QString& folder,
                         BackupProperties rebuilt) {
    if (folder.isEmpty()) {
        prompts.Inform(QStringLiteral("请指定最近备份的位置"));
        return false;
    }
    bool done = false;
    if (!RunHandler(prompts, [&] { done = rebuild(folder, rebuilt); }))
        return false;
    if (!done) {
        prompts.Inform(QStringLiteral("恢复备份记录失败!"));
        return false;
    }
    prompts.Inform(QStringLiteral("成功恢复备份记录!"));
    return true;
}

} // namespace quorvel
