// ElidedLabel.hpp - a one-line plain-text label that elides what does not fit.
#pragma once

#include <QFrame>
#include <QString>

namespace postlark {

/// QLabel cannot elide, so one-line slots that show mail text (names, subjects, addresses) use this:
/// the text is always plain, line breaks and tabs show as spaces, and whatever does not fit the width
/// is cut at the left, in the middle or at the right with an ellipsis. The full text stays the
/// accessible name unless the owner sets one, and screen readers take it for a label (static text).
/// Its size hint is the full text's width; it can shrink to nothing.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class ElidedLabel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(Qt::TextElideMode elideMode READ elideMode WRITE setElideMode)

public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    Qt::TextElideMode elideMode() const { return elideMode_; }
    void setElideMode(Qt::TextElideMode mode);
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);

    /// The text as drawn at the current width.
    QString displayedText() const;
    /// Whether the text is cut at the current width.
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    QString line_;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace postlark
