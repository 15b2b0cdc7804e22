#pragma once

#include <QLabel>

namespace quorvel {

// A one-line label for a path: it keeps the whole text and shows as much of
// it as the font really draws in the label's width, cut in the middle, so
// both the start of the path and the file name stay visible. The label never
// asks for more width than its layout gives it.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void SetFullText(const QString& text);
    QString FullText() const { return fullText_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();

    QString fullText_;
};

} // namespace quorvel
