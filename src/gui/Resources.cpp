#include "gui/Resources.h"

#include <QtGlobal>

// Resources compiled into a static library are registered by hand.
static void RegisterCompiledResources() {
    Q_INIT_RESOURCE(resources);
}

namespace quorvel {

void InitResources() {
    static const bool done = (RegisterCompiledResources(), true);
    Q_UNUSED(done);
}

} // namespace quorvel
