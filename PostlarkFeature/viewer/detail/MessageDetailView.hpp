// MessageDetailView.hpp - the main window's third column: one message, top to bottom.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "inbox/HTMLViewportMode.hpp"
#include "inbox/MessageViewMode.hpp"
#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"
#include "viewer/html/NavigationDecision.hpp"
#include "window/MessageDetailPane.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace postlark {

class AttachmentPreviewWindow;
class AttachmentsSection;
class EmailChecksView;
class HTMLContentView;
class HeadersTableView;
class HoveredLinkBadge;
class InboxViewModel;
class LoadingIndicator;
class MessageHeaderView;
class MessageModeBar;
class RawTextView;
class SystemAppearance;
class UserDefaults;

/// The detail column: header, mode bar, the current mode's content and (when there are attachments)
/// their section, in one scroll area, with the hovered-link badge over its bottom-leading corner.
///
/// `show` takes a listing record (no bodies); the record with bodies is read through the view
/// model's `messageReader` on the task pool and a result for a message no longer shown is dropped.
/// Until it arrives the content shows nothing of any message. Only a new id resets the column (badge
/// cleared, scrolled to the top, pane heights 0, body read); the same id again (after a tag change or
/// a refresh) only updates header, tags and Save target. A mode change clears the badge and nothing
/// else; the raw pane reads the view model's raw text once per change of it, and shows it when it is
/// the shown message's source (`rawContentMessageID`; a text of no message once it changed after the
/// switch), whichever came first, the switch or the source. The preview width is kept in user
/// defaults under "htmlViewportMode" (anything but the three raw values reads `desktop`).
///
/// Waits are shown: while the bodies, the raw source, a large pane's document or the preview's
/// document are on their way, "Loading..." takes the content's place on the column's background
/// (after a short delay, so quick work never flashes it). Texts of more than
/// `RawTextView::selfSizeLimit` characters are converted for their pane on the task pool.
///
/// Threading: main thread. Ownership: a QObject child of its parent; the view model and the user
/// defaults are borrowed and must outlive it (the view model is also watched by QPointer so a late
/// body read ends quietly). Errors: none shown; an unreadable body shows the mode's empty state.
class MessageDetailView : public QScrollArea, public MessageDetailPane {
    Q_OBJECT

public:
    static constexpr std::string_view viewportDefaultsKey = "htmlViewportMode";

    /// What the content area shows for the current mode.
    enum class Content { none, htmlPreview, textPane, emptyState, headersTable, rawPane, checksReport };

    MessageDetailView(InboxViewModel& model, UserDefaults& defaults, QWidget* parent = nullptr);
    ~MessageDetailView() override;

    using QScrollArea::show;
    /// The pane is the view itself. (It hides QScrollArea::widget() const, which nothing here calls.)
    QWidget* widget() override { return this; }
    void show(const MessagePtr& message) override;

    /// Written by the HTML preview while the pointer is over a link; empty when none.
    void setHoveredLink(const QString& url);
    HTMLViewportMode viewportMode() const { return viewportMode_; }
    /// The desktop's dark preference, followed by the preview's automatic theme; borrowed, must
    /// outlive the view. None: light.
    void setSystemAppearance(SystemAppearance* appearance);

    // Inspection, for tests and the accessibility tree.
    Content content() const { return content_; }
    const MessagePtr& shownRecord() const { return listing_; }
    /// The record with bodies for the shown id; nullptr while it is being read.
    const MessagePtr& fullRecord() const { return full_; }
    HTMLContentView* htmlPreview() const { return htmlView_; }
    RawTextView* textPane() const { return textPane_; }
    RawTextView* rawPane() const { return rawPane_; }
    QLabel* emptyStateText() const { return emptyText_; }
    HoveredLinkBadge* badge() const { return badge_; }
    LoadingIndicator* loadingIndicator() const { return loading_; }
    /// Whether the content of the current mode is on its way (shown or not yet).
    bool isAwaitingContent() const;
    MessageHeaderView* header() const { return header_; }
    MessageModeBar* modeBar() const { return modeBar_; }
    EmailChecksView* checksReport() const { return checks_; }
    HeadersTableView* headersTable() const { return headersTable_; }
    AttachmentsSection* attachmentsSection() const { return attachments_; }
    /// The process's preview window once this view has used it; nullptr before.
    AttachmentPreviewWindow* previewWindow() const { return previewWindow_; }

    /// Shows the attachment of the shown message in the preview window (read on the task pool).
    void previewAttachment(const EmailAttachment& attachment);

signals:
    /// The record with bodies for the shown id has arrived (or turned out unreadable).
    void fullRecordLoaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> readFullRecord(MessagePtr listing, std::uint64_t generation);
    QCoro::Task<> resolveAttachmentPaths(MessagePtr message, std::uint64_t generation);
    QCoro::Task<> loadPreview(MessagePtr owner, EmailAttachment attachment, std::uint64_t request);
    /// Shows the current mode's content, then whether it is awaited.
    void showContent();
    void placeContent();
    void showRaw();
    /// Whether the view model's raw text is the shown message's: a text of a message when it is that
    /// message's, a text of none (nothing focused, or set directly) when it `changedSinceShown`.
    bool rawBelongsToShown(bool changedSinceShown) const;
    /// Shows the text `make` gives in `pane`: made here when `bytes` is small, else on the task pool,
    /// shown unless another pane request came meanwhile.
    void fillPane(RawTextView* pane, const QString& key, std::size_t bytes, std::function<QString()> make,
                  bool monospaced);
    QCoro::Task<> fillPaneOnPool(RawTextView* pane, QString key, std::function<QString()> make,
                                 bool monospaced);
    void showPane(RawTextView* pane, const QString& key, const QString& text, bool monospaced);
    void updateLoading();
    /// The widget the current content lives in (hidden while the loading indicator stands instead).
    QWidget* contentHolder() const;
    void showEmptyState(const QString& text);
    void placeBadge();
    void showHTMLPreview(const EmailMessage& message);
    void openLink(const QUrl& url, NavigationDecision::Destination destination);
    /// The column's visible height less the header strip, the most a scrolling pane may take.
    int visibleContentHeight() const;

    QPointer<InboxViewModel> model_;
    UserDefaults& defaults_;
    HTMLViewportMode viewportMode_ = HTMLViewportMode::desktop;

    MessagePtr listing_;
    MessagePtr full_;
    std::uint64_t generation_ = 0;
    // Whether the view model's raw text is the shown message's (`rawBelongsToShown`).
    bool rawIsCurrent_ = false;
    // Every filling of a pane: a text converted on the pool is shown only if none came since.
    std::uint64_t paneRequests_ = 0;
    bool preparingPane_ = false;

    QWidget* column_ = nullptr;
    MessageHeaderView* header_ = nullptr;
    MessageModeBar* modeBar_ = nullptr;
    HTMLContentView* htmlView_ = nullptr;
    // The shown message's HTML prepared for the preview, with the token its inline images name.
    struct PreparedHTML {
        UUID messageID;
        QString token;
        std::shared_ptr<const std::string> html;
    };
    std::optional<PreparedHTML> prepared_;
    HeadersTableView* headersTable_ = nullptr;
    QWidget* box_ = nullptr;
    QVBoxLayout* boxLayout_ = nullptr;
    RawTextView* textPane_ = nullptr;
    RawTextView* rawPane_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QLabel* emptyText_ = nullptr;
    EmailChecksView* checks_ = nullptr;
    AttachmentsSection* attachments_ = nullptr;
    AttachmentPreviewWindow* previewWindow_ = nullptr;
    std::uint64_t previewRequests_ = 0;
    HoveredLinkBadge* badge_ = nullptr;
    LoadingIndicator* loading_ = nullptr;
    Content content_ = Content::none;
};

} // namespace postlark
