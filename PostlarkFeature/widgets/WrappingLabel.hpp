// WrappingLabel.hpp - plain text that wraps onto as many lines as it needs, breaking long words.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

namespace postlark {

/// A label for plain text, mail text above all (subjects, addresses, tag names, hints). QLabel's
/// word wrap never breaks inside a word, so a long token would run past its edge or set the
/// column's minimum width; this wraps at word boundaries where it can and inside a word where it
/// must, each line aligned as set (left by default). It shows at most `displayLimit` characters and
/// then "…", is always plain text (its own lines kept, other controls and direction controls as
/// `PlainText::multiLine` shows them) and is selectable unless told otherwise. Its height follows
/// its width (height for width), measured with a bare text layout rather than through its document,
/// which long texts would make slow; its ideal width is the text's one-line width. The text is the
/// accessible name.
///
/// Colour: `QPalette::Text`, kept equal to the window text when `SecondaryText` colours it.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class WrappingLabel : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr qsizetype displayLimit = 2048;

    explicit WrappingLabel(QWidget* parent = nullptr);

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
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);

    /// The lines the displayed text takes at `width`.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    /// The height the displayed text takes laid out `textWidth` wide; `heightForWidth` caches it
    /// per width (until the text or the font changes) and adds the frame.
    virtual qreal textHeight(qreal textWidth) const;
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
