// HTMLContentView.cpp - the HTML pane of the detail column: the message page on its card.
#include "viewer/html/HTMLContentView.hpp"

#include "viewer/html/PreviewCard.hpp"
#include "viewer/html/PreviewSchemeHandler.hpp"

#include <QScrollBar>

namespace postlark {

// Both scroll bars start off and the vertical size is fixed, so the pane is always exactly as tall
// as its card. The card starts at the viewer's minimum height, so the pane has a height before any
// web view exists.
HTMLContentView::HTMLContentView(QWidget* parent) : QScrollArea(parent) {
    setAccessibleName(tr("HTML preview"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    card_ = new PreviewCard;
    card_->setContentHeight(HTMLViewer::minimumContentHeight);
    setWidget(card_);
    relayout();
}

// Makes the web view on first use only. Without the registered scheme it returns false and the
// card stays empty. The stored link behaviour, handler and height limit are pushed in here, so
// setters called earlier still take effect.
bool HTMLContentView::makeViewer() {
    if (viewer_)
        return true;
    if (!PreviewSchemeHandler::isRegistered())
        return false;
    viewer_ = new HTMLViewer;
    viewer_->setLinkOpenBehavior(behavior_);
    viewer_->setLinkHandler(linkHandler_);
    viewer_->setLargeDocumentHeight(visibleHeightLimit_);
    card_->setContent(viewer_);
    card_->setContentHeight(viewer_->contentHeight());
    // Each new measured height resizes the card and then the pane, which is how the column comes
    // to scroll the whole page.
    connect(viewer_, &HTMLViewer::contentHeightChanged, this, [this](int height) {
        card_->setContentHeight(height);
        relayout();
    });
    connect(viewer_, &HTMLViewer::hoveredLinkChanged, this, &HTMLContentView::hoveredLinkChanged);
    connect(viewer_, &HTMLViewer::loadingChanged, this, &HTMLContentView::loadingChanged);
    relayout();
    return true;
}

HTMLContentView::~HTMLContentView() = default;

void HTMLContentView::setDocument(const HTMLViewer::Document& document) {
    document_ = document;
    reload();
}

void HTMLContentView::setTheme(EmailContentTheme theme) {
    theme_ = theme;
    reload();
}

void HTMLContentView::setSystemIsDark(bool dark) {
    systemIsDark_ = dark;
    reload();
}

// The page width changes before the reload, so the card's page width and the width handed to
// `display` agree.
void HTMLContentView::setViewport(HTMLViewportMode viewport) {
    viewport_ = viewport;
    relayout();
    reload();
}

void HTMLContentView::setLinkOpenBehavior(LinkOpenBehavior behavior) {
    behavior_ = behavior;
    if (viewer_)
        viewer_->setLinkOpenBehavior(behavior);
}

void HTMLContentView::setLinkHandler(HTMLViewer::LinkHandler handler) {
    linkHandler_ = std::move(handler);
    if (viewer_)
        viewer_->setLinkHandler(linkHandler_);
}

void HTMLContentView::setVisibleHeightLimit(int height) {
    // Less the card's insets, so the whole card fits the owner's view.
    visibleHeightLimit_ = std::max(0, height - 2 * PreviewCard::inset);
    if (viewer_)
        viewer_->setLargeDocumentHeight(visibleHeightLimit_);
}

bool HTMLContentView::isDark() const {
    return postlark::isDark(theme_, systemIsDark_);
}

int HTMLContentView::layoutWidth() const {
    return previewWidth(viewport_).value_or(0);
}

bool HTMLContentView::isLoading() const {
    return viewer_ && viewer_->isLoading();
}

bool HTMLContentView::scrollsSideways() const {
    return card_->idealWidth() > 0 && viewport()->width() < card_->idealWidth() &&
           horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

// The card's dark flag follows the settings even with no message. `display` skips a token, dark
// flag and width it already loaded, so repeating a setting reloads nothing.
void HTMLContentView::reload() {
    card_->setDark(isDark());
    if (document_.message && makeViewer())
        viewer_->display(document_, isDark(), layoutWidth());
}

// The page width is set first so that `idealWidth` reflects the viewport. For example, with an
// ideal of 800 in a 600 px pane, the card stays 800 wide and the pane grows by the bar's height,
// so the bar never covers the page. An ideal of 0 (full width) never scrolls sideways.
void HTMLContentView::relayout() {
    card_->setPageWidth(layoutWidth());
    const int available = width();
    const int ideal = card_->idealWidth();
    const bool sideways = ideal > 0 && available < ideal;
    setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    card_->resize(sideways ? ideal : std::max(available, 0), card_->cardHeight());
    const int bar = sideways ? horizontalScrollBar()->sizeHint().height() : 0;
    setFixedHeight(card_->cardHeight() + bar);
    updateGeometry();
}

void HTMLContentView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

QSize HTMLContentView::sizeHint() const {
    return {card_->idealWidth(), height()};
}

// A width of 0 lets the column shrink below the page; `relayout` then turns on sideways scrolling.
QSize HTMLContentView::minimumSizeHint() const {
    return {0, height()};
}

} // namespace postlark
