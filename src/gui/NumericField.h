#pragma once

#include <QObject>
#include <QSpinBox>

class QLineEdit;

namespace quorvel {

// A spin field whose typed text is checked by its NumericFieldRule instead of
// the spin box's own validator, so "150" can be typed and then clamped.
class CSpinEdit final : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::lineEdit;
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

// The input rules of a numeric field: only digits and backspace are typed;
// after each key is released a value out of range is replaced by the nearest
// limit (other texts stay as typed, an empty one included); on leaving the
// field the value, or the default for a text that is no number, is clamped
// and written back.
class NumericFieldRule final : public QObject {
    Q_OBJECT
public:
    NumericFieldRule(QLineEdit* edit, int defaultValue, int minimum, int maximum);
    NumericFieldRule(CSpinEdit* spin, int defaultValue, int minimum, int maximum);

    // The text as a number, or the default when it is none.
    int Value() const;
    // The leave rule, also run when the dialog is accepted.
    void ApplyLeaveRule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString Text() const;
    void SetText(const QString& text);

    QLineEdit* edit_ = nullptr;
    CSpinEdit* spin_ = nullptr;
    int default_;
    int minimum_;
    int maximum_;
};

} // namespace quorvel
