#pragma once

#include "engine/Prompts.h"

class QWidget;

namespace quorvel {

// The prompts seam shown as real message boxes and folder dialogs.
class WidgetPrompts final : public Prompts {
public:
    explicit WidgetPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    PromptButton ShowMessage(const PromptRequest& request) override;
    QString ChooseFolder(const QString& prompt, const QString& startFolder) override;
    bool ChooseNewTarget(bool full, QString& folder) override;

private:
    QWidget* parent_;
};

} // namespace quorvel
