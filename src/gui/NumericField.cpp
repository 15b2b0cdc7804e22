#include "gui/NumericField.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace quorvel {

QValidator::State CSpinEdit::validate(QString& input, int&) const {
    for (const QChar c : input)
        if (!c.isDigit() || c.unicode() > '9')
            return QValidator::Invalid;
    return input.isEmpty() ? QValidator::Intermediate : QValidator::Acceptable;
}

void CSpinEdit::fixup(QString&) const {}

NumericFieldRule::NumericFieldRule(QLineEdit* edit, int defaultValue, int minimum, int maximum)
    : QObject(edit), edit_(edit), default_(defaultValue), minimum_(minimum), maximum_(maximum) {
    edit->installEventFilter(this);
}

NumericFieldRule::NumericFieldRule(CSpinEdit* spin, int defaultValue, int minimum, int maximum)
    : QObject(spin), spin_(spin), default_(defaultValue), minimum_(minimum), maximum_(maximum) {
    spin->setRange(minimum, maximum);
    spin->installEventFilter(this);
}

QString NumericFieldRule::Text() const {
    return edit_ ? edit_->text() : spin_->lineEdit()->text();
}

void NumericFieldRule::SetText(const QString& text) {
    if (edit_) {
        edit_->setText(text);
    } else {
        spin_->lineEdit()->setText(text);
        bool ok = false;
        const int value = text.toInt(&ok);
        if (ok)
            spin_->setValue(value);
    }
}

int NumericFieldRule::Value() const {
    bool ok = false;
    const int value = Text().toInt(&ok);
    return ok ? value : default_;
}

void NumericFieldRule::ApplyLeaveRule() {
    SetText(QString::number(qBound(minimum_, Value(), maximum_)));
}

bool NumericFieldRule::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter accepts the dialog, which counts as leaving the field. A spin
        // field would otherwise first put its last value back into an empty
        // text and the default would never apply.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            ApplyLeaveRule();
        const QString text = key->text();
        // Characters other than digits are dropped; backspace, Tab, Enter and
        // keys without a character keep their usual meaning.
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')))
            return true;
        break;
    }
    case QEvent::KeyRelease: {
        const int value = Value();
        if (value < minimum_)
            SetText(QString::number(minimum_));
        else if (value > maximum_)
            SetText(QString::number(maximum_));
        break;
    }
    case QEvent::FocusOut:
        ApplyLeaveRule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorvel
