#pragma once

#include "engine/Prompts.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

namespace quorvel {

// The prompts seam shown as real message boxes and folder dialogs.
class WidgetPrompts final : public Prompts {
public:
    explicit WidgetPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    // The window the boxes belong to; forgotten by itself when that window
    // is destroyed, so a box shown later has no owner instead of a dead one.
    void SetParent(QWidget* parent) { parent_ = parent; }
    QWidget* Parent() const { return parent_; }

    // Where a folder chooser opens: the current value when it is a folder,
    // otherwise the home folder (never the working folder).
    static QString ChooserStart(const QString& current);
    // The folder chooser's side bar: home, the root and the user's disks.
    static QList<QUrl> ChooserPlaces(const QStringList& volumes);

    PromptButton ShowMessage(const PromptRequest& request) override;
    QString ChooseFolder(const QString& prompt, const QString& startFolder) override;
    bool ChooseNewTarget(bool full, QString& folder) override;
    // The overwrite question in its own dialog (TDlgYesOrNo).
    PromptButton AskYesOrNo(const QString& caption, const QString& message) override;

private:
    // The window a box belongs to: the dialog open now, else the console.
    QWidget* Owner() const;

    QPointer<QWidget> parent_;
};

} // namespace quorvel
