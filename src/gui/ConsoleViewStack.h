#pragma once

#include <QStackedWidget>

#include <array>

namespace quorvel {

class WelcomeView;

// The views of the console, by the number of the panel that holds each
// (object name "Panel<n>").
enum class Panel {
    Welcome = 1,
    Rebuild = 2,
    ImmediateBackup = 3,
    BackupSet = 4,
    Restore = 5,
    DiskLabels = 6,
    About = 8,
    Progress = 9,
    RestoreSummary = 10,
};

// The console's views, one in front (Panel is spelt in full inside: QFrame has
// a Panel of its own). The welcome picture lies under the
// welcome view and the about view.
class ConsoleViewStack final : public QStackedWidget {
    Q_OBJECT
public:
    explicit ConsoleViewStack(QWidget* parent = nullptr);

    // Adds widget as panel, on the console's background.
    void Add(quorvel::Panel panel, QWidget* widget);
    void SetWelcomeView(WelcomeView* welcome) { welcome_ = welcome; }
    QWidget* PanelWidget(quorvel::Panel panel) const { return panels_[std::size_t(panel)]; }

    void BringToFront(quorvel::Panel panel);
    // The panel to the front with the welcome picture under it where it
    // belongs.
    void Open(quorvel::Panel panel);
    void MoveBackgroundTo(quorvel::Panel panel);

private:
    std::array<QWidget*, 11> panels_{}; // by panel number
    WelcomeView* welcome_ = nullptr;
};

} // namespace quorvel
