// AttachmentPreviewWindow.hpp - the one window that previews attachments with built-in viewers.
#pragma once

#include "viewer/attachments/AttachmentPreview.hpp"

#include <QWidget>

class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;
class QStackedWidget;

namespace postlark {

class RawTextView;
class SymbolLabel;

/// A non-modal window, made once and reused: each preview replaces what it shows and raises it;
/// Escape closes it. It shows an image fitted to the window (never enlarged), a PDF in a
/// scrolling page view, a text in the raw pane's scrolling large-text mode, or, for anything else
/// and for files that could not be read or decoded, the type's symbol with name, type and size
/// (and the problem). Never hands a file to another program. The PDF engine runs in this process,
/// so a PDF is loaded only here, when the user asks for its preview.
///
/// The PDF page view is made on the first PDF preview. Qt's PDF view loses some of its memory when
/// it is destroyed, so the window the viewer uses is `shared()`, made once and never destroyed.
///
/// Threading: main thread. Ownership: `shared()` belongs to the process; other instances to their
/// creator. Errors: none; see `AttachmentPreview`.
class AttachmentPreviewWindow final : public QWidget {
    Q_OBJECT

public:
    explicit AttachmentPreviewWindow(QWidget* parent = nullptr);
    ~AttachmentPreviewWindow() override;

    /// The one window of the process, made on first use.
    static AttachmentPreviewWindow& shared();

    /// Shows the name while the attachment is read.
    void showLoading(const QString& fileName);
    /// Shows `preview`, then brings the window to the front.
    void showPreview(AttachmentPreview preview);

    AttachmentPreview::Kind shownKind() const { return kind_; }
    /// The page that shows the current preview.
    QWidget* currentPage() const;
    QWidget* imagePage() const { return imageView_; }
    /// nullptr until the first PDF preview.
    QWidget* pdfPage() const;
    QPdfDocument* pdfDocument() const { return pdf_; }
    RawTextView* textPane() const { return textPane_; }
    QWidget* otherPage() const { return otherPage_; }
    QLabel* otherDetails() const { return otherDetails_; }

private:
    void present();

    QLabel* title_;
    QLabel* details_;
    QStackedWidget* pages_;
    QWidget* imageView_;
    QPdfView* pdfView_ = nullptr;
    QPdfDocument* pdf_ = nullptr;
    QBuffer* pdfBytes_ = nullptr;
    RawTextView* textPane_;
    QWidget* otherPage_;
    SymbolLabel* otherIcon_;
    QLabel* otherDetails_;
    AttachmentPreview::Kind kind_ = AttachmentPreview::Kind::other;
    std::uint64_t shown_ = 0;
};

} // namespace postlark
