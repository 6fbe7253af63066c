// PreviewCard.hpp - the page card of the HTML preview: a rounded card, and at a fixed width a band.
#pragma once

#include <QWidget>

namespace postlark {

/// Paints the message page: a card (radius 12, white or the dark page grey #1e1e1e) holding its
/// content 18 px in, clipped to radius 8. With a fixed page width the card is outlined in gray 28
/// and centred on a gray 11 band (radius 14) as wide as the card widget; with none it fills the
/// widget. The content (the web view) is placed, not laid out.
///
/// Threading: main thread. Ownership: a QObject child of its parent; the content becomes its child.
/// Errors: none.
class PreviewCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 18;

    explicit PreviewCard(QWidget* parent = nullptr);

    void setContent(QWidget* content);
    void setDark(bool dark);
    /// The page width; 0 for the full width.
    void setPageWidth(int width);
    void setContentHeight(int height);

    bool isDark() const { return dark_; }
    int pageWidth() const { return pageWidth_; }
    /// The narrowest the widget can be with the page whole: the page width plus both insets, or 0.
    int idealWidth() const { return pageWidth_ > 0 ? pageWidth_ + 2 * inset : 0; }
    int cardHeight() const { return contentHeight_ + 2 * inset; }
    /// Where the card lies in the widget.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeContent();

    QWidget* content_ = nullptr;
    bool dark_ = false;
    int pageWidth_ = 0;
    int contentHeight_ = 0;
};

} // namespace postlark
