/*
 * Keeps each console panel in an array indexed by its Panel number and shows one at a time; Open
 * first moves the welcome picture under the welcome and about panels, so SetWelcomeView must come
 * before opening either.
 */
#include "gui/ConsoleViewStack.h"

#include "gui/ConsoleViews.h"
#include "gui/GuiLook.h"

namespace quorvel {

ConsoleViewStack::ConsoleViewStack(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("Views"));
}

void ConsoleViewStack::Add(quorvel::Panel panel, QWidget* widget) {
    widget->setObjectName(QStringLiteral("Panel%1").arg(int(panel)));
    FillCream(widget);
    // Numbers run to 10, so eleven slots fit every panel; unadded ones stay null and BringToFront
    // ignores them.
    panels_[std::size_t(panel)] = widget;
    addWidget(widget);
}

void ConsoleViewStack::BringToFront(quorvel::Panel panel) {
    if (QWidget* widget = PanelWidget(panel))
        setCurrentWidget(widget);
}

void ConsoleViewStack::MoveBackgroundTo(quorvel::Panel panel) {
    welcome_->MoveBackgroundTo(PanelWidget(panel));
}

void ConsoleViewStack::Open(quorvel::Panel panel) {
    if (panel == quorvel::Panel::Welcome || panel == quorvel::Panel::About)
        MoveBackgroundTo(panel);
    BringToFront(panel);
}

} // namespace quorvel
