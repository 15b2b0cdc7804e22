#pragma once

#include <QLineEdit>

namespace quorvel {

// A read-only field that holds a whole path and shows it cut in the middle to
// the width the font really draws, so its start and its end stay in view.
class PathField final : public QLineEdit {
    Q_OBJECT
public:
    explicit PathField(QWidget* parent = nullptr);

    void SetPath(const QString& path);
    QString Path() const { return path_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();

    QString path_;
};

} // namespace quorvel
