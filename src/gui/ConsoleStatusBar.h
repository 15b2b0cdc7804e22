#pragma once

#include <QStatusBar>

class QLabel;

namespace quorvel {

// The console's status bar: the line of the view in front, and the clock.
class ConsoleStatusBar final : public QStatusBar {
    Q_OBJECT
public:
    explicit ConsoleStatusBar(QWidget* parent = nullptr);

    QString ViewText() const;
    void SetViewText(const QString& text);
    void ShowTime(const QDateTime& now);

private:
    QLabel* view_;
    QLabel* clock_;
};

} // namespace quorvel
