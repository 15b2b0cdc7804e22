#pragma once

#include <QPlainTextEdit>

namespace quorvel {

// A read-only memo with its whole frame (see KeepWholeFrame); one without a
// frame stays without.
class ReadOnlyMemo final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ReadOnlyMemo(QWidget* parent = nullptr);

    // A memo that shows no frame (the rebuild text, the restore list).
    void DropFrame();
};

} // namespace quorvel
