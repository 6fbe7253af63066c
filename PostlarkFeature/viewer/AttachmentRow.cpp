// AttachmentRow.cpp - one attachment of the shown message: icon, name, type and size, preview and reveal.
#include "viewer/AttachmentRow.hpp"

#include "inbox/QStringFromUTF8.hpp"
#include "text/ByteCountFormatter.hpp"
#include "viewer/WrappingTextLabel.hpp"
#include "window/ClampedText.hpp"
#include "window/Opacity.hpp"
#include "window/PlainText.hpp"
#include "window/SymbolIcon.hpp"
#include "window/TextStyles.hpp"
#include "window/WindowPalette.hpp"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace postlark {

namespace {

// Line limit for the file name, passed to ClampedText in both heightForWidth and paintEvent, so
// the measured and the painted name agree.
constexpr int nameLineLimit = 64;
// Gap on each side of the bullet between the type and the size.
constexpr int detailsSpacing = 6;
// Vertical gap between the name block and the details line.
constexpr int linesSpacing = 2;

QFont nameFont() {
    return TextStyles::font(TextStyles::Style::body);
}

QFont detailsFont() {
    return TextStyles::font(TextStyles::Style::caption);
}

} // namespace

// The type is lower-cased first, so "IMAGE/PNG" gets the photo, and the first test that passes
// wins. For example, "application/x-zip-compressed" gets the zipper and "application/xhtml+xml"
// gets the text icon; anything else gets the paperclip.
QString AttachmentRow::iconName(const QString& mimeType) {
    const QString type = mimeType.toLower();
    if (type.startsWith(u"image/"))
        return QStringLiteral("photo");
    if (type.startsWith(u"video/"))
        return QStringLiteral("film");
    if (type.startsWith(u"audio/"))
        return QStringLiteral("waveform");
    if (type.contains(u"pdf"))
        return QStringLiteral("doc.richtext");
    if (type.contains(u"zip") || type.contains(u"compressed"))
        return QStringLiteral("doc.zipper");
    if (type.contains(u"text") || type.contains(u"html"))
        return QStringLiteral("doc.text");
    return QStringLiteral("paperclip");
}

QString AttachmentRow::sizeText(std::int64_t bytes) {
    return qStringFromUTF8(ByteCountFormatter::shared().format(bytes));
}

// Name, type, size and symbol are all worked out once here from the attachment's fields; layout
// and painting read only these strings. The default drag runner just calls QDrag::exec, which does
// not return until the drag ends.
AttachmentRow::AttachmentRow(EmailAttachment attachment, QWidget* parent)
    : QWidget(parent), attachment_(std::move(attachment)),
      name_(WrappingTextLabel::capped(PlainText::singleLine(qStringFromUTF8(attachment_.fileName)))),
      mimeType_(WrappingTextLabel::capped(PlainText::singleLine(qStringFromUTF8(attachment_.mimeType)))),
      size_(sizeText(attachment_.size)), symbol_(iconName(qStringFromUTF8(attachment_.mimeType))),
      previewButton_(new QPushButton(tr("Preview"), this)),
      revealButton_(new QPushButton(tr("Reveal"), this)),
      dragRunner_([](QDrag& drag, Qt::DropActions actions) { drag.exec(actions); }) {
    // StrongFocus lets a click or Tab focus the row, which keyPressEvent needs before Space can
    // preview.
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts then ask heightForWidth, because a wrapped name makes the row taller as it narrows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setProperty(SymbolIcon::propertyName, symbol_);
    setAccessibleName(tr("Attachment: %1, %2").arg(name_, size_));
    setAccessibleDescription(tr("Double-click or press Space to preview"));

    previewButton_->setToolTip(tr("Preview (Space)"));
    previewButton_->setAccessibleName(tr("Preview"));
    revealButton_->setToolTip(tr("Show in File Manager"));
    revealButton_->setAccessibleName(tr("Reveal"));
    // Tab-only focus means clicking a button leaves focus where it was.
    for (QPushButton* button : {previewButton_, revealButton_})
        button->setFocusPolicy(Qt::TabFocus);
    connect(previewButton_, &QPushButton::clicked, this, &AttachmentRow::previewRequested);
    connect(revealButton_, &QPushButton::clicked, this, &AttachmentRow::revealRequested);
}

// The details line without elision; paintEvent draws the same three parts on its own so that only
// the type gets elided.
QString AttachmentRow::detailsText() const {
    return mimeType_ + QStringLiteral(" • ") + size_;
}

// The caller takes ownership; mouseMoveEvent passes the object to QDrag::setMimeData, which owns
// it from then on.
QMimeData* AttachmentRow::dragData(const std::filesystem::path& path) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
    return data;
}

// Computed lazily and cached; -1 marks it stale, which changeEvent sets when a font or style
// change alters the buttons' size hints.
int AttachmentRow::buttonsWidth() const {
    if (buttonsWidth_ < 0)
        buttonsWidth_ = previewButton_->sizeHint().width() + spacing + revealButton_->sizeHint().width();
    return buttonsWidth_;
}

// Row width minus padding on both sides, the icon, two spacings and the buttons, never below 40.
// For example, with padding 12, icon 32, spacing 8 and buttons 150, a 480-pixel row leaves 258.
int AttachmentRow::textWidth(int rowWidth) const {
    return std::max(40, rowWidth - 2 * padding - iconSize - 2 * spacing - buttonsWidth());
}

// The cache holds one width only, so any other width lays the name out again. The result is the
// tallest of text block, button and icon, plus padding above and below.
int AttachmentRow::heightForWidth(int width) const {
    if (width == cachedWidth_)
        return cachedHeight_;
    const ClampedText name(name_, nameFont(), textWidth(width), nameLineLimit);
    const int text =
        static_cast<int>(std::ceil(name.height())) + linesSpacing + QFontMetrics(detailsFont()).height();
    cachedWidth_ = width;
    cachedHeight_ = 2 * padding + std::max({text, previewButton_->sizeHint().height(), iconSize});
    return cachedHeight_;
}

// Fonts and styles change text metrics and button size hints, so both caches are reset and the
// layout is told to ask for sizes again.
void AttachmentRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        cachedWidth_ = -1;
        buttonsWidth_ = -1;
        updateGeometry();
    }
}

QSize AttachmentRow::sizeHint() const {
    // Goes through the one-entry cache, so it replaces whatever width was cached before.
    const int width = 480;
    return {width, heightForWidth(width)};
}

QSize AttachmentRow::minimumSizeHint() const {
    // The narrowest row that still keeps textWidth's 40-pixel minimum; its height is measured at
    // 320 pixels.
    return {2 * padding + iconSize + 40 + buttonsWidth() + 2 * spacing, heightForWidth(320)};
}

// Lays out from the right: Reveal at the right edge, then Preview to its left, each at its size
// hint and centred vertically.
void AttachmentRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    int right = width() - padding;
    for (QPushButton* button : {revealButton_, previewButton_}) {
        const QSize size = button->sizeHint();
        right -= size.width();
        button->setGeometry(right, (height() - size.height()) / 2, size.width(), size.height());
        right -= spacing;
    }
}

void AttachmentRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the two-pixel focus stroke, which is centred on the path, inside
    // the widget.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = WindowPalette::gray25();
    fill.setAlphaF(0.9f);
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(WindowPalette::systemAccent(), 2));
        painter.drawPath(shape);
    }

    const QColor secondary = WindowPalette::secondaryLabel(palette());
    const int textLeft = padding + iconSize + spacing;
    const int width = textWidth(this->width());
    // Built with the same width and limit as in heightForWidth, so the drawn name fits the height
    // the layout gave the row.
    const ClampedText name(name_, nameFont(), width, nameLineLimit);
    const QFontMetrics details(detailsFont());
    const qreal blockHeight = name.height() + linesSpacing + details.height();
    // The text block is centred because the row can be taller than the text, through the button,
    // the icon or the layout.
    const qreal top = (height() - blockHeight) / 2;

    SymbolIcon::paint(&painter, QRectF(padding, (height() - iconSize) / 2.0, iconSize, iconSize), symbol_,
                      secondary);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(nameFont());
    name.draw(&painter, QPointF(textLeft, top));

    // "<type> • <size>": the bullet at half the secondary colour's strength; the type gives way.
    painter.setFont(detailsFont());
    const int bulletWidth = details.horizontalAdvance(QStringLiteral("•"));
    const int sizeWidth = details.horizontalAdvance(size_);
    // The bullet, the size and both gaps are reserved first; the type gets what is left, never
    // less than zero, and is elided to fit.
    const int typeRoom = std::max(0, width - bulletWidth - sizeWidth - 2 * detailsSpacing);
    const QString type = details.elidedText(mimeType_, Qt::ElideRight, typeRoom);
    const int baseline = static_cast<int>(top + name.height() + linesSpacing) + details.ascent();
    int x = textLeft;
    painter.setPen(secondary);
    painter.drawText(x, baseline, type);
    // Moves on by the width of the elided type, so the bullet always sits one gap after what was
    // actually drawn.
    x += details.horizontalAdvance(type) + detailsSpacing;
    painter.setPen(withOpacity(secondary, 0.5));
    painter.drawText(x, baseline, QStringLiteral("•"));
    x += bulletWidth + detailsSpacing;
    painter.setPen(secondary);
    painter.drawText(x, baseline, size_);
}

void AttachmentRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // Where a left press began; mouseMoveEvent measures the drag distance from this point.
        pressPosition_ = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void AttachmentRow::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts only while the left button is held after a press on this row, once the pointer
    // has moved at least the platform's drag distance (Manhattan length).
    const bool dragging = (event->buttons() & Qt::LeftButton) && pressPosition_ &&
                          (event->position().toPoint() - *pressPosition_).manhattanLength() >=
                              QApplication::startDragDistance();
    // With no file path set there is nothing to drag, so the move is handled as usual.
    if (!dragging || !filePath_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Cleared so that one press starts at most one drag.
    pressPosition_.reset();
    // Heap and parented: the drag machinery deletes the object later itself.
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(*filePath_));
    // Copy only: a move would let the drop target take the file out of the store.
    dragRunner_(*drag, Qt::CopyAction);
}

void AttachmentRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit previewRequested();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void AttachmentRow::keyPressEvent(QKeyEvent* event) {
    // Only Space with no modifiers previews; other combinations go to QWidget.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && hasFocus()) {
        emit previewRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Repaint so the focus outline drawn in paintEvent appears; focusOutEvent does the same to remove
// it.
void AttachmentRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void AttachmentRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace postlark
