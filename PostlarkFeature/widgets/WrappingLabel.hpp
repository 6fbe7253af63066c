// WrappingLabel.hpp - a plain-text label that wraps onto as many lines as it needs, breaking long words.
#pragma once

#include <QString>
#include <QWidget>

namespace postlark {

/// QLabel wraps only at word boundaries, so a long word (a tag without spaces) runs past its edge
/// and is cut. This label lays its plain text out with `QTextOption::WrapAtWordBoundaryOrAnywhere`:
/// at word boundaries where it can, inside a word where it must, each line aligned as set (centred
/// by default). Its height follows its width (`heightForWidth`). The text is the accessible name.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class WrappingLabel final : public QWidget {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);

    /// The lines the text takes at `width`.
    QStringList lines(int width) const;
    /// The height `text` in `font` takes when wrapped at `width` as this label wraps it.
    static qreal wrappedHeight(const QString& text, const QFont& font, qreal width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
};

} // namespace postlark
