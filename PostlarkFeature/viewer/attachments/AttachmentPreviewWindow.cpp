// AttachmentPreviewWindow.cpp - the one window that previews attachments with built-in viewers.
#include "viewer/attachments/AttachmentPreviewWindow.hpp"

#include "viewer/attachments/AttachmentRow.hpp"
#include "viewer/text/RawTextView.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"
#include "widgets/WrappingLabel.hpp"
#include "window/DisabledWhileHidden.hpp"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace postlark {

namespace {

/// An image scaled down to fit, centred; the scaled copy is kept until the size changes.
class FittedImage final : public QWidget {
public:
    explicit FittedImage(QWidget* parent) : QWidget(parent) { setAccessibleName(tr("Image")); }

    // Storing an image drops the cached pixmap, so the next paint scales again. An empty image
    // leaves the page blank, because `paintEvent` draws nothing for a null image.
    void setImage(QImage image) {
        image_ = std::move(image);
        scaled_ = QPixmap();
        update();
    }

protected:
    // The scaling works in device pixels: the room is the widget size times the pixel ratio. The
    // image only shrinks to fit and is never enlarged. For example, a 2048×1024 image in a 400×300
    // widget at ratio 2 has 800×600 of room and becomes 800×400.
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull())
            return;
        const qreal ratio = devicePixelRatioF();
        const QSize room = size() * ratio;
        QSize target = image_.size();
        if (target.width() > room.width() || target.height() > room.height())
            target = target.scaled(room, Qt::KeepAspectRatio);
        // The cached pixmap is rebuilt only when the target size changes, so a repaint at the same
        // size reuses it. An image that already fits is converted unscaled.
        if (scaled_.size() != target) {
            scaled_ = QPixmap::fromImage(target == image_.size() ? image_
                                                                 : image_.scaled(target, Qt::KeepAspectRatio,
                                                                                 Qt::SmoothTransformation));
            // With the ratio set, the pixmap paints at its logical size and stays sharp on
            // high-density screens.
            scaled_.setDevicePixelRatio(ratio);
        }
        QPainter painter(this);
        // To centre the image, the logical size is the device size divided by the ratio. In the
        // example above, 800×400 at ratio 2 is 400×200, drawn at (0, 50) in a 400×300 widget.
        const QSizeF logical = QSizeF(scaled_.size()) / ratio;
        painter.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2),
                           scaled_);
    }

private:
    QImage image_;
    QPixmap scaled_;
};

} // namespace

AttachmentPreviewWindow::AttachmentPreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), title_(new QLabel(this)), details_(new QLabel(this)),
      pages_(new QStackedWidget(this)), imageView_(new FittedImage(pages_)),
      textPane_(new RawTextView(pages_)), otherPage_(new QWidget(pages_)),
      otherIcon_(new SymbolLabel(QStringLiteral("paperclip"), 64, {}, otherPage_)),
      otherDetails_(new QLabel(otherPage_)) {
    // The limit is set here, on the main thread, before any preview can decode an image.
    AttachmentPreview::applyImageAllocationLimit();
    DarkWindowAppearance::applyTo(this);
    setWindowModality(Qt::NonModal);
    // Closing with Escape only hides the window, so the instance from `shared()` survives to be
    // reused.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAccessibleName(tr("Attachment preview"));
    setWindowTitle(tr("Preview"));
    resize(720, 640);

    // Plain text format keeps names and types from mail from being read as rich-text markup.
    for (QLabel* label : {title_, details_, otherDetails_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    title_->setFont(TextStyles::font(TextStyles::Style::headline));
    SecondaryText::apply(details_);
    SecondaryText::apply(otherDetails_);
    otherDetails_->setAlignment(Qt::AlignCenter);

    textPane_->setAlwaysScrollsInside(true);
    textPane_->setAccessibleName(tr("Attachment text"));

    auto* other = new QVBoxLayout(otherPage_);
    other->addStretch(1);
    other->addWidget(otherIcon_, 0, Qt::AlignHCenter);
    other->addWidget(otherDetails_);
    other->addStretch(1);

    pages_->addWidget(imageView_);
    pages_->addWidget(textPane_);
    pages_->addWidget(otherPage_);
    // The window starts on the other page. The PDF page is not added until the first PDF arrives.
    pages_->setCurrentWidget(otherPage_);
    // The pages not shown stay in the accessibility tree; none may take focus or a press there.
    DisabledWhileHidden::applyToPages(pages_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(6);
    layout->addWidget(title_);
    layout->addWidget(details_);
    layout->addWidget(pages_, 1);

    // The shortcut uses the window context, so Escape closes only this window while it is active.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

AttachmentPreviewWindow::~AttachmentPreviewWindow() {
    // The destructor body runs before QWidget deletes the children, so the document is closed
    // while its buffer still exists.
    if (pdf_)
        pdf_->close();
}

AttachmentPreviewWindow& AttachmentPreviewWindow::shared() {
    // The window is allocated once and never deleted, so it lasts for the whole process.
    static auto* window = new AttachmentPreviewWindow;
    return *window;
}

QWidget* AttachmentPreviewWindow::currentPage() const {
    return pages_->currentWidget();
}

QWidget* AttachmentPreviewWindow::pdfPage() const {
    return pdfView_;
}

void AttachmentPreviewWindow::showLoading(const QString& fileName) {
    // Each call counts as a new showing, as `showPreview` does. The kind, the PDF and the other
    // pages are left as they were.
    ++shown_;
    const QString name = WrappingLabel::capped(PlainText::singleLine(fileName));
    title_->setText(name);
    setWindowTitle(name);
    details_->clear();
    // The image page is shown empty under the name while the attachment is read.
    static_cast<FittedImage*>(imageView_)->setImage({});
    pages_->setCurrentWidget(imageView_);
    present();
}

void AttachmentPreviewWindow::showPreview(AttachmentPreview preview) {
    // `shown_` goes into the text pane's identity, so two previews with identical text still get
    // different identities.
    ++shown_;
    using Kind = AttachmentPreview::Kind;
    const QString name = WrappingLabel::capped(PlainText::singleLine(preview.fileName));
    const QString type = WrappingLabel::capped(PlainText::singleLine(preview.declaredType));
    const QString size = AttachmentRow::sizeText(preview.size);
    title_->setText(name);
    setWindowTitle(name);
    // The details read "type • size", or only the size when the declared type is empty. When the
    // content disagrees with the declared type, " • content: <detected type>" is added.
    QString details = type.isEmpty() ? size : type + QStringLiteral(" • ") + size;
    if (preview.declaredTypeDiffers())
        details += QStringLiteral(" • ") + tr("content: %1").arg(preview.detectedType);
    details_->setText(details);

    // Whatever was shown before goes, so an old PDF does not stay loaded behind another preview.
    if (pdf_)
        pdf_->close();
    // The buffer is deleted only after the document that reads from it has been closed.
    delete pdfBytes_;
    pdfBytes_ = nullptr;
    // The previous image's memory is released whichever kind comes next.
    static_cast<FittedImage*>(imageView_)->setImage({});
    kind_ = preview.kind;
    switch (preview.kind) {
    case Kind::image:
        static_cast<FittedImage*>(imageView_)->setImage(std::move(preview.image));
        pages_->setCurrentWidget(imageView_);
        break;
    case Kind::pdf:
        // The document and the view are made together on the first PDF preview, so `pdf_` is
        // non-null exactly when `pdfView_` is.
        if (!pdfView_) {
            pdf_ = new QPdfDocument(this);
            pdfView_ = new QPdfView(pages_);
            pdfView_->setDocument(pdf_);
            pdfView_->setPageMode(QPdfView::PageMode::MultiPage);
            pdfView_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
            pdfView_->setAccessibleName(tr("PDF document"));
            pages_->addWidget(pdfView_);
            DisabledWhileHidden::apply(pdfView_);
        }
        // A new buffer is made for each PDF, owned by the window. The document reads from it, so
        // it stays open until the next preview or destruction.
        pdfBytes_ = new QBuffer(this);
        pdfBytes_->setData(std::move(preview.pdf));
        pdfBytes_->open(QIODevice::ReadOnly);
        pdf_->load(pdfBytes_);
        pages_->setCurrentWidget(pdfView_);
        break;
    case Kind::text:
        textPane_->update(RawTextView::identity(QString::number(shown_), preview.text), preview.text, true);
        pages_->setCurrentWidget(textPane_);
        break;
    case Kind::other: {
        // The icon is chosen from the declared type, not the detected one. The text has one line
        // each for name, type (or "Unknown type") and size, then the problem when there is one.
        otherIcon_->setSymbolName(AttachmentRow::iconName(preview.declaredType));
        QString text = name + u'\n' + (type.isEmpty() ? tr("Unknown type") : type) + u'\n' + size;
        if (!preview.problem.isEmpty())
            text += u'\n' + preview.problem;
        otherDetails_->setText(text);
        pages_->setCurrentWidget(otherPage_);
        break;
    }
    }
    present();
}

void AttachmentPreviewWindow::present() {
    // Show, raise and activate, in that order, bring a hidden or background window to the front
    // with focus.
    show();
    raise();
    activateWindow();
}

} // namespace postlark
