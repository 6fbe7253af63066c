// SymbolLabel.hpp - a symbol image standing alone in a layout, tinted one colour.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace postlark {

/// Shows one of the `SymbolIcon` images at a fixed logical size, painted at the screen's pixel
/// ratio and tinted `colour` (or, when none is given, the palette's window text). The shown name is
/// kept in the `symbolName` property. Decorative: it takes no focus and no clicks.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: an unknown name paints
/// nothing.
class SymbolLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString symbolName READ symbolName WRITE setSymbolName)

public:
    SymbolLabel(const QString& symbolName, int logicalSize, QColor colour = {}, QWidget* parent = nullptr);

    QString symbolName() const { return symbolName_; }
    void setSymbolName(const QString& name);
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    int logicalSize_;
    QColor colour_;
};

} // namespace postlark
