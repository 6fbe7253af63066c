// RawTextView.hpp - the read-only text pane of the text and raw modes, sized to its text.
#pragma once

#include "viewer/text/DisplayLines.hpp"

#include <QPlainTextEdit>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class QMimeData;
class QTextDocument;

namespace postlark {

class RebuildScheduler;

/// Shows one block of plain text (a text body, an HTML source, a raw source) read-only and
/// selectable, without frame or background, wrapping anywhere so the column never widens.
///
/// Sizing: a text up to `selfSizeLimit` characters is as tall as its laid-out text plus 32 (at
/// least 120); the measurement runs queued after each update and is written to `boundHeight` only
/// when it moves by more than 1 px, so a resize caused by the write settles after one more pass.
/// Wheel events go to the column. Longer texts would take seconds to measure, so they take the
/// column's visible height (`setViewportHeight`) and scroll inside (handing the wheel to the column at
/// either end).
///
/// A longer text's document is built on the shared task pool (in `prepare`, or after `update` with
/// the text alone), its lines gathered into few blocks (`LargeTextBlocks`): inserting or showing a
/// document of a million blocks stalls the window for seconds. The pane is empty until it is handed
/// over; a newer update drops it. A replaced large document is destroyed on the pool.
///
/// Display lines longer than `displayLineLimit` characters are shown as several blocks (a single
/// huge block lays out in minutes); a copy joins them again, so what is copied is the text given.
///
/// Threading: main thread, but `prepare` runs on any. Ownership: a QObject child of its parent.
/// Errors: none.
class RawTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr qsizetype displayLineLimit = DisplayLines::limit;
    static constexpr qsizetype selfSizeLimit = 256 * 1024;
    static constexpr qreal minimumHeight = 120;

    /// What makes a text the same text: the owner's key (message id and pane), length and hash.
    struct Identity {
        QString key;
        qsizetype length = 0;
        std::size_t hash = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    static Identity identity(const QString& key, const QString& text);

    /// Destroys a document on the shared task pool when it is large (destroying one of tens of
    /// megabytes takes long), at once otherwise (and when the application is closing down).
    struct DocumentDisposal {
        void operator()(QTextDocument* document) const;
    };
    using DocumentPtr = std::unique_ptr<QTextDocument, DocumentDisposal>;

    /// A text made ready to show: its identity and its display form, and for a text over
    /// `selfSizeLimit` its document (belonging to the main thread). Made on any thread, so that a
    /// large text's conversion, hash, line splitting and document cost the window nothing.
    struct Prepared {
        Identity id;
        QString text;
        QString display;
        std::set<int> continuations;
        DocumentPtr document;
        std::vector<qsizetype> blockStarts;
    };
    static Prepared prepare(const QString& key, QString text);

    explicit RawTextView(QWidget* parent = nullptr);

    /// Shows `text` in the font chosen by `monospaced`. The font is set every time; the text is
    /// replaced only when `id` differs from the shown text's identity, so the selection survives.
    void update(const Identity& id, const QString& text, bool monospaced);
    /// The same for a text prepared beforehand.
    void update(Prepared prepared, bool monospaced);
    /// The key of the text shown; empty before the first update.
    QString shownKey() const { return shown_.key; }

    /// The owner's height state: 0 after a reset, then what the measurement wrote.
    qreal boundHeight() const { return boundHeight_; }
    void setBoundHeight(qreal height);
    /// The column's visible height, the height of a text too long to self-size.
    void setViewportHeight(int height);
    bool isSelfSizing() const { return selfSizing_; }
    /// Makes every later text, however short, scroll inside, in chunks if long, at whatever height
    /// the owner's layout gives the pane (a pane that fills a window of its own).
    void setAlwaysScrollsInside(bool inside);
    /// Whether a large text's document is still being built.
    bool isLoading() const { return building_; }
    /// The whole text shown, without the display-line breaks.
    QString wholeText() const { return text_; }

    /// The pane height for a laid-out text of `used` pixels.
    static qreal measuredHeight(qreal used);

signals:
    /// The measurement wrote a new `boundHeight`.
    void boundHeightChanged(qreal height);
    /// `isLoading` changed: a large text's document began to be built, or arrived.
    void loadingChanged();

protected:
    /// Height of the laid-out text at the current width (blocks summed; the plain-text layout's
    /// document size counts lines, not pixels).
    virtual qreal laidOutTextHeight() const;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void measure();
    static Prepared prepared(Identity id, QString text);
    void buildDocument();
    void showDocument(DocumentPtr document);
    void applyHeight();
    void showText(Prepared prepared);
    /// Puts `fresh` (or a new empty document) in place of the shown one, which is disposed of.
    void replaceDocument(QTextDocument* fresh = nullptr);

    QString text_;
    Identity shown_;
    bool hasShown_ = false;
    bool monospaced_ = false;
    bool selfSizing_ = true;
    bool alwaysInside_ = false;
    qreal boundHeight_ = 0;
    int viewportHeight_ = 0;
    RebuildScheduler* measurement_;
    // Block numbers that continue the previous block's line (breaks the pane added).
    std::set<int> continuationBlocks_;
    // A large text's blocks' starts in `text_`; empty for a text shown line by line.
    std::vector<qsizetype> blockStarts_;
    bool building_ = false;
    std::uint64_t generation_ = 0;
};

} // namespace postlark
