#pragma once

namespace quorvel {

// Makes the program's icons and pictures available under ":/". Idempotent.
void InitResources();

} // namespace quorvel
