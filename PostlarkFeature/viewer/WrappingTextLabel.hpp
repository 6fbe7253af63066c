// WrappingTextLabel.hpp - selectable plain mail text that wraps anywhere instead of widening.
#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace postlark {

/// A label for mail text (subjects, addresses, tag hints). QLabel's word wrap never breaks inside
/// a word, so a long token would set the column's minimum width; this wraps at word boundaries or
/// anywhere, shows at most `displayLimit` characters and then "…", is always plain text (its own
/// lines kept, other controls and direction controls as `PlainText::multiLine` shows them) and can
/// be selectable. Its height follows its width (height for width); its ideal width is the text's
/// one-line width.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class WrappingTextLabel : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr qsizetype displayLimit = 2048;

    explicit WrappingTextLabel(QWidget* parent = nullptr);

    /// `text` as mail text is shown: at most `displayLimit` characters, then "…".
    static QString capped(const QString& text);

    /// Makes `edit` read-only text without frame or background that wraps anywhere at its width,
    /// with `margin` around the text and no scroll bars (the owner turns one on when it must).
    static void makeReadOnlyText(QPlainTextEdit* edit, qreal margin);

    /// The text as given (the accessible name); `displayedText` is what is drawn.
    QString text() const { return text_; }
    void setText(const QString& text);
    QString displayedText() const { return toPlainText(); }
    void setSelectable(bool selectable);
    void setTextColour(const QColor& colour);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString text_;
    // Layouts ask for the height at the same width many times over; laying the text out is the cost.
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
};

} // namespace postlark
