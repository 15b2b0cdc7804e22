#pragma once

#include <QString>

namespace quorvel {

// The database engine's failure as the user reads it: in Chinese, from its
// result code, with what its own English text names (a table, a column, a
// constraint) kept. A text of our own (not plain ASCII) comes back as it is.
QString EngineErrorText(int resultCode, const QString& engineText);

} // namespace quorvel
