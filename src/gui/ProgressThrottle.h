#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace quorvel {

// Decides when the progress view is drawn again while the engine reports
// thousands of files a second: at most once per interval, the latest values
// shown at the latest by a timer, so the last texts are always exact.
class ProgressThrottle final : public QObject {
    Q_OBJECT
public:
    ProgressThrottle(std::function<void()> apply, int intervalMilliseconds,
                     QObject* parent = nullptr);

    // Something new to show: shown now when the interval has passed since
    // the last time, otherwise when it has.
    void Changed();
    // Shows what is pending now.
    void Flush();
    bool Pending() const { return pending_; }

private:
    void Apply();

    std::function<void()> apply_;
    int interval_;
    QElapsedTimer since_;
    QTimer timer_;
    bool pending_ = false;
};

} // namespace quorvel
