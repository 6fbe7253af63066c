// WholeWordsText.hpp - a value shown for copying, its lines broken only between its words.
#pragma once

#include "widgets/WrappingLabel.hpp"

namespace postlark {

/// Selectable plain text for a command or a token: lines break only at its spaces, never inside a
/// URL or after a token's hyphen (a word joiner follows every other character), and a word wider
/// than the box alone is cut where the line ends. Copying, dragging and the accessible name give the
/// text exactly, without the joiners. Its height is measured as its editor lays the text out (the
/// joiners can make lines taller than the font's own height).
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class WholeWordsText final : public WrappingLabel {
    Q_OBJECT

public:
    explicit WholeWordsText(QWidget* parent = nullptr);

    /// The text as given.
    QString value() const { return value_; }
    void setValue(const QString& value);

protected:
    qreal textHeight(qreal textWidth) const override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString value_;
};

} // namespace postlark
