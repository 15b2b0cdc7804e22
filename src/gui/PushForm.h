#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QTimer;

namespace quorvel {

// A small borderless popup that slides up near the bottom right corner of the
// screen, rests, and slides down again. A click on its texts, icon or
// background closes it; mouse movement over it keeps it up.
class TPushForm final : public QWidget {
    Q_OBJECT
public:
    explicit TPushForm(QWidget* parent = nullptr);

    enum Phase { SlidingUp = 0, Resting = 1, SlidingDown = 2 };
    int phase = SlidingUp;
    int restTicks = 0;

    void TimerTimer();
    void PanelMainClick();
    void PanelMainMouseMove();

    int RestTop() const;
    int ScreenBottom() const;
    QTimer* Timer() const { return timer_; }
    QLabel* Label2() const { return label2_; }
    QLabel* Label3() const { return label3_; }
    QLabel* StaticText() const { return staticText_; }
    QLabel* Image() const { return image_; }
    QFrame* PanelMain() const { return panelMain_; }
    QWidget* Strip(int index) const { return strips_[std::size_t(index)]; }

    static QSize SizeFor(int pixelsPerInch);

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PanelMainResize();

    QFrame* panelMain_;
    QLabel* image_;
    QLabel* labelLogo_;
    QLabel* label2_;
    QLabel* label3_;
    QLabel* staticText_;
    std::array<QWidget*, 8> strips_{}; // 0-3 outer: left, right, top, bottom; 4-7 inner
    QTimer* timer_;
};

// Creates and shows a new popup that deletes itself when it closes. Returns it
// (for tests); callers need not keep it.
QPointer<TPushForm> ShowNotification(const QString& line1, const QString& line2,
                                     const QString& text);

} // namespace quorvel
