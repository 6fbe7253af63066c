// StyledField.hpp - the rounded frame drawn around a text field or a value in the settings window.
#pragma once

#include <QFrame>

namespace postlark {

/// Holds one widget (a frameless line edit, a value label) inset 6 above and below and 10 at the
/// sides, on a rounded fill of the base colour with a faint outline. Its preferred width is
/// `width`; it may shrink below that when the row is narrower, never grow beyond it.
///
/// Threading: main thread. Ownership: a QObject child of its parent; the content becomes its child.
/// Errors: none.
class StyledField : public QFrame {
    Q_OBJECT

public:
    StyledField(int width, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int width_;
    QWidget* content_;
};

} // namespace postlark
