// AttachmentRow.hpp - one attachment of the shown message: icon, name, type and size, preview and reveal.
#pragma once

// Qt first: moc, reading C++17 predefinitions, fails on <concepts> reached through the model.
#include <QPoint>
#include <QWidget>

#include "model/EmailMessage.hpp"

#include <filesystem>
#include <functional>
#include <optional>

class QDrag;
class QMimeData;
class QPushButton;

namespace postlark {

/// A row of the attachments section: the symbol for the MIME type, the file name (wrapped, at most
/// 2,048 characters shown) over "<MIME type as stored> • <size>", and the buttons "Preview" and
/// "Reveal" at the trailing edge, on a rounded gray card. The row takes keyboard focus (a click
/// focuses it and shows a 2-pixel accent outline); a double click, or Space while it has focus,
/// asks for a preview. Once its stored file's path is known (`setFilePath`) it can be dragged out
/// as that file, offered for copying only, so a file manager cannot move it out of the store.
///
/// Threading: main thread. Ownership: a QObject child of its parent; keeps a copy of the record.
/// Errors: none.
class AttachmentRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 14;
    static constexpr int spacing = 12;
    static constexpr int iconSize = 18;
    static constexpr qreal cornerRadius = 10;

    /// Starts a prepared drag with the allowed actions; the default runs `QDrag::exec`. Tests
    /// replace it to see what a drag would carry.
    using DragRunner = std::function<void(QDrag& drag, Qt::DropActions actions)>;

    explicit AttachmentRow(EmailAttachment attachment, QWidget* parent = nullptr);

    /// The symbol for a MIME type (compared lower-cased; the first matching rule wins).
    static QString iconName(const QString& mimeType);
    /// The size as the details line and the accessible name show it.
    static QString sizeText(std::int64_t bytes);

    const EmailAttachment& attachment() const { return attachment_; }
    /// The stored file's resolved path; nothing until it is known, and then the row cannot be dragged.
    void setFilePath(std::optional<std::filesystem::path> path) { filePath_ = std::move(path); }
    bool canDrag() const { return filePath_.has_value(); }
    /// The payload a drag carries: the file's URL.
    static QMimeData* dragData(const std::filesystem::path& path);
    void setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }

    QPushButton* previewButton() const { return previewButton_; }
    QPushButton* revealButton() const { return revealButton_; }
    /// The details line as drawn.
    QString detailsText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void previewRequested();
    void revealRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int textWidth(int rowWidth) const;
    int buttonsWidth() const;

    EmailAttachment attachment_;
    QString name_;
    QString mimeType_;
    QString size_;
    QString symbol_;
    std::optional<std::filesystem::path> filePath_;
    QPushButton* previewButton_;
    QPushButton* revealButton_;
    std::optional<QPoint> pressPosition_;
    DragRunner dragRunner_;
    // Layouts ask again and again; laying out the name and sizing the buttons is the cost.
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
    mutable int buttonsWidth_ = -1;
};

} // namespace postlark
