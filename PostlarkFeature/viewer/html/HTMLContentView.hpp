// HTMLContentView.hpp - the HTML pane of the detail column: the message page on its card.
#pragma once

#include "inbox/EmailContentTheme.hpp"
#include "inbox/HTMLViewportMode.hpp"
#include "inbox/LinkOpenBehavior.hpp"
#include "viewer/html/HTMLViewer.hpp"

#include <QScrollArea>
#include <QString>

namespace postlark {

class PreviewCard;

/// Turns the preview settings into a presentation of one `HTMLViewer`: the theme with the desktop's
/// dark preference gives the dark flag; the viewport gives a page 375 or 768 px wide on a band, or
/// the full width; the measured height sizes the pane, so the column scrolls the whole page. A
/// fixed-width page in a column narrower than the page plus its insets scrolls sideways here.
/// The height is kept across theme, width and layout changes; a new message starts at 120.
///
/// The web view is made with the first document, and only in a process that set the engine up
/// (`PreviewSchemeHandler::registerScheme` before the application object); elsewhere the card
/// stays empty.
///
/// Threading: main thread. Ownership: a QObject child of its parent; owns its one web view for its
/// whole life (mode switches only hide the pane). Errors: none.
class HTMLContentView final : public QScrollArea {
    Q_OBJECT

public:
    explicit HTMLContentView(QWidget* parent = nullptr);
    ~HTMLContentView() override;

    void setDocument(const HTMLViewer::Document& document);
    void setTheme(EmailContentTheme theme);
    void setSystemIsDark(bool dark);
    void setViewport(HTMLViewportMode viewport);
    void setLinkOpenBehavior(LinkOpenBehavior behavior);
    /// Where the web view's followed links go.
    void setLinkHandler(HTMLViewer::LinkHandler handler);
    /// The owner's visible height: the most a large document's page takes (it scrolls inside).
    void setVisibleHeightLimit(int height);

    /// Null until the first document (and always without the engine).
    HTMLViewer* viewer() const { return viewer_; }
    PreviewCard* card() const { return card_; }
    bool isDark() const;
    /// 375 or 768, or 0 for the full width.
    int layoutWidth() const;
    bool scrollsSideways() const;
    /// Whether the web view is loading the document it was given.
    bool isLoading() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void hoveredLinkChanged(const QString& url);
    /// `isLoading` changed.
    void loadingChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reload();
    void relayout();
    bool makeViewer();

    HTMLViewer* viewer_ = nullptr;
    LinkOpenBehavior behavior_ = LinkOpenBehavior::defaultBrowser;
    HTMLViewer::LinkHandler linkHandler_;
    PreviewCard* card_ = nullptr;
    HTMLViewer::Document document_;
    EmailContentTheme theme_ = EmailContentTheme::automatic;
    bool systemIsDark_ = false;
    HTMLViewportMode viewport_ = HTMLViewportMode::desktop;
    int visibleHeightLimit_ = 0;
};

} // namespace postlark
