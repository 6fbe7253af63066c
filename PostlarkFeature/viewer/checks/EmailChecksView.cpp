// EmailChecksView.cpp - the checks mode: the quality report of the shown message.
#include "viewer/checks/EmailChecksView.hpp"

#include "checks/EmailQualityValidator.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "text/RelativeDate.hpp"
#include "viewer/checks/EmailScoreDial.hpp"
#include "viewer/checks/FactorChecklistSection.hpp"
#include "viewer/checks/QualityReportSection.hpp"
#include "viewer/checks/QualitySeverityStyle.hpp"
#include "viewer/checks/QualityVerdict.hpp"
#include "viewer/checks/SideBySideLayout.hpp"
#include "widgets/FlowLayout.hpp"
#include "widgets/QStringFromUTF8.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace postlark {

namespace {

// A Normal weight leaves the text style's own weight as it is, so a style that is heavier by
// default keeps its weight unless another one is asked for.
QFont styled(TextStyles::Style style, QFont::Weight weight = QFont::Normal) {
    QFont font = TextStyles::font(style);
    if (weight != QFont::Normal)
        font.setWeight(weight);
    return font;
}

// Plain text format shows mail-derived strings literally, so a title containing markup such as
// "<b>" is never read as rich text.
QLabel* label(const QString& text, QFont font, QWidget* parent, bool wrap = true) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    l->setWordWrap(wrap);
    return l;
}

QLabel* secondaryLabel(const QString& text, QFont font, QWidget* parent) {
    return SecondaryText::apply(label(text, font, parent));
}

/// A filled rounded rectangle behind its children.
class Card final : public QWidget {
public:
    Card(QColor fill, qreal radius, QWidget* parent) : QWidget(parent), fill_(fill), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(shape, fill_);
    }

private:
    QColor fill_;
    qreal radius_;
};

/// The overall severity's symbol and word, white on its colour in a capsule.
class SeverityCapsule final : public QWidget {
public:
    // The fixed size policy makes the capsule exactly its sizeHint, which setSeverity refreshes
    // through updateGeometry when the word changes.
    explicit SeverityCapsule(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFont(styled(TextStyles::Style::caption));
    }

    void setSeverity(EmailCheckSeverity severity) {
        style_ = QualitySeverityStyle::of(severity);
        setAccessibleName(style_.word);
        setProperty(SymbolIcon::propertyName, style_.symbolName);
        updateGeometry();
        update();
    }

    // The width is a 10-pixel lead, an icon as tall as the font's ascent, a 6-pixel gap, the word
    // and a 10-pixel trail; the height is the line height plus 6 above and below. For example,
    // ascent 11 and a word 40 wide give 10 + 11 + 6 + 40 + 10 = 77.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {10 + iconSize() + 6 + metrics.horizontalAdvance(style_.word) + 10, metrics.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A radius of half the height turns both short ends into full semicircles.
        const qreal radius = height() / 2.0;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape, style_.capsule);
        const int size = iconSize();
        SymbolIcon::paint(&painter, QRectF(10, (height() - size) / 2.0, size, size), style_.symbolName,
                          Qt::white);
        painter.setPen(Qt::white);
        // The text box starts after the lead, icon and gap; its width takes away the icon and the
        // 26 pixels of lead, gap and trail, so the word ends 10 pixels before the right edge.
        painter.drawText(QRect(10 + size + 6, 0, width() - size - 26, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, style_.word);
    }

private:
    int iconSize() const { return QFontMetrics(font()).ascent(); }

    // Until setSeverity is first called, the capsule paints the info style.
    QualitySeverityStyle style_ = QualitySeverityStyle::of(EmailCheckSeverity::info);
};

// A one-pixel line whose colour comes from the palette's Window role; autoFillBackground makes the
// widget paint that role without a paint handler.
QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, WindowPalette::gray28());
    line->setPalette(colours);
    return line;
}

/// A row's card: the severity's tint behind a column of texts 12 pixels in from every side.
Card* tintedCard(EmailCheckSeverity severity, const QString& name, int spacing, QWidget* parent) {
    // The severity's tint is made translucent with the shared opacity, so the card is a light wash
    // of the colour rather than a solid block.
    QColor tint = QualitySeverityStyle::of(severity).tint;
    tint.setAlphaF(QualitySeverityStyle::tintOpacity);
    auto* card = new Card(tint, 8, parent);
    card->setObjectName(name);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(spacing);
    return card;
}

/// Mail text in a card, wrapped anywhere so a long token never widens the column.
WrappingLabel* cardText(Card* card, const std::string& text, const QFont& font, bool selectable) {
    auto* label = new WrappingLabel(card);
    label->setFont(font);
    label->setSelectable(selectable);
    label->setText(qStringFromUTF8(text));
    card->layout()->addWidget(label);
    return label;
}

// The title, the message in the secondary colour and, only when the check has one, a hint in
// orange; the card's accessible name is the title.
QWidget* findingRow(const EmailCheckResult& check, QWidget* parent) {
    Card* card = tintedCard(check.severity, QStringLiteral("findingRow"), 6, parent);
    const auto* title =
        cardText(card, check.title, styled(TextStyles::Style::subheadline, QFont::DemiBold), false);
    cardText(card, check.message, styled(TextStyles::Style::body), false)
        ->setTextColour(WindowPalette::secondaryLabel(card->palette()));
    if (check.hint)
        cardText(card, *check.hint, styled(TextStyles::Style::caption), false)
            ->setTextColour(QColor::fromRgbF(1.0f, 0.55f, 0.12f));
    card->setAccessibleName(title->text());
    return card;
}

// The resource text is selectable so it can be copied, while its description is an ordinary
// secondary label.
QWidget* resourceRow(const EmailResourceIssue& issue, QWidget* parent) {
    Card* card = tintedCard(issue.severity, QStringLiteral("resourceRow"), 4, parent);
    const auto* resource =
        cardText(card, issue.resource, styled(TextStyles::Style::subheadline, QFont::DemiBold), true);
    card->layout()->addWidget(
        secondaryLabel(qStringFromUTF8(issue.description), styled(TextStyles::Style::caption), card));
    card->setAccessibleName(resource->accessibleName());
    return card;
}

/// A section's heading and, when rows are left out, the "… and N more" line; its rows come later.
QWidget* section(const QualityReportSection& shown, QWidget* parent) {
    // The box's layout starts with the heading row and, when rows were left out, the "more" line;
    // buildRows later inserts row containers between the two, which is why buildFindings records
    // one trailing item in that case.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QString headingText = QualityReportSection::heading(shown.kind);
    box->setAccessibleName(headingText);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    const QFont headline = styled(TextStyles::Style::headline);
    heading->addWidget(new SymbolLabel(QualityReportSection::symbolName(shown.kind),
                                       QFontMetrics(headline).ascent(), {}, box));
    heading->addWidget(label(headingText, headline, box, false));
    heading->addStretch(1);
    layout->addLayout(heading);
    if (shown.hiddenCount > 0)
        layout->addWidget(secondaryLabel(QualityReportSection::moreText(shown.hiddenCount),
                                         styled(TextStyles::Style::body), box));
    return box;
}

// This is shown in place of the sections when the report produces no section at all.
QWidget* emptyState(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(12);
    layout->addWidget(
        new SymbolLabel(QStringLiteral("checkmark.seal.fill"), 42, WindowPalette::systemGreen(), box), 0,
        Qt::AlignHCenter);
    auto* title = label(EmailChecksView::tr("No issues detected"), styled(TextStyles::Style::title3), box);
    title->setAlignment(Qt::AlignHCenter);
    auto* text =
        secondaryLabel(EmailChecksView::tr("Everything looks solid based on the automated checklist. "
                                           "Always preview in real clients before sending."),
                       styled(TextStyles::Style::body), box);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addWidget(text);
    box->setAccessibleName(title->text());
    return box;
}

// The checklist comes from the validator's static factor list, not from any report, so it is built
// once in the constructor and survives every message change.
QWidget* makeChecklistBody(QWidget* parent) {
    auto* body = new QWidget(parent);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(16);
    for (const FactorChecklistSection& group :
         FactorChecklistSection::sections(EmailQualityValidator::factors())) {
        const QString category = qStringFromUTF8(group.category);
        auto* box = new QVBoxLayout;
        box->setSpacing(10);
        box->addWidget(secondaryLabel(category, styled(TextStyles::Style::caption), body));
        auto* rows = new QVBoxLayout;
        rows->setSpacing(12);
        for (const EmailQualityFactor* factor : group.factors) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            // Each factor's check mark takes its group's category colour, so every row of one
            // group shares a colour.
            row->addWidget(new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 16,
                                           QualitySeverityStyle::categoryColor(category), body),
                           0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            texts->addWidget(
                label(qStringFromUTF8(factor->title), styled(TextStyles::Style::subheadline), body));
            texts->addWidget(
                secondaryLabel(qStringFromUTF8(factor->details), styled(TextStyles::Style::caption), body));
            row->addLayout(texts, 1);
            rows->addLayout(row);
        }
        box->addLayout(rows);
        layout->addLayout(box);
    }
    return body;
}

} // namespace

// content_ is declared first, so every part built here can already use it as parent. findingsSlot_
// is created without a parent and becomes owned once the stack layout adds it.
EmailChecksView::EmailChecksView(QWidget* parent)
    : QWidget(parent), content_(new QWidget(this)), dial_(new EmailScoreDial(content_)),
      verdictTitle_(label({}, styled(TextStyles::Style::title3, QFont::DemiBold), content_)),
      verdictDescription_(secondaryLabel({}, styled(TextStyles::Style::body), content_)),
      capsule_(new SeverityCapsule(content_)),
      generated_(secondaryLabel({}, styled(TextStyles::Style::caption), content_)),
      rerun_(new QPushButton(tr("Re-run"), content_)), findingsSlot_(new QVBoxLayout),
      checklistHeader_(new QPushButton(tr("Checklist coverage"), content_)),
      checklistBody_(makeChecklistBody(content_)) {
    setAccessibleName(tr("Quality report"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything the report fills sits inside content_, so hiding that one widget empties the
    // whole view.
    outer->addWidget(content_);

    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    column->addWidget(label(tr("Overall quality score"), styled(TextStyles::Style::headline), content_));
    column->addWidget(verdictTitle_);
    column->addWidget(verdictDescription_);
    // The capsule, the time and "Re-run" wrap onto a second line in a narrow column; the time is
    // as tall as the controls beside it, so its text stays centred on their line.
    auto* status = new FlowLayout(nullptr, 12, 8);
    status->addWidget(capsule_);
    status->addWidget(generated_);
    status->addWidget(rerun_);
    generated_->setWordWrap(false);
    generated_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    generated_->setMinimumHeight(std::max(capsule_->sizeHint().height(), rerun_->sizeHint().height()));
    column->addLayout(status);

    // Dial and column side by side where the column keeps a readable width, else the column below
    // the dial: the report fits the detail column at its narrowest.
    auto* summary = new SideBySideLayout({.spacing = 28,
                                          .trailingGap = 12,
                                          .stackedSpacing = 16,
                                          .trailingMinimum = summaryColumnMinimumWidth});
    summary->addWidget(dial_);
    summary->addLayout(column);

    rerun_->setFont(styled(TextStyles::Style::caption));
    SymbolIcon::apply(rerun_, QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText),
                      WindowPalette::secondaryLabel(palette()));
    rerun_->setToolTip(tr("Re-run all quality checks"));
    rerun_->setAccessibleName(tr("Re-run checks"));
    rerun_->setAccessibleDescription(tr("Runs all email quality validations again"));
    connect(rerun_, &QPushButton::clicked, this, &EmailChecksView::rerunChecks);

    checklistHeader_->setFont(styled(TextStyles::Style::headline));
    checklistHeader_->setFlat(true);
    // A checkable header carries the expanded state; its toggled signal drives
    // setChecklistExpanded, which writes the state back to the button.
    checklistHeader_->setCheckable(true);
    checklistHeader_->setAccessibleName(tr("Checklist coverage"));
    checklistHeader_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    styleChecklistHeader();
    connect(checklistHeader_, &QPushButton::toggled, this, &EmailChecksView::setChecklistExpanded);
    checklistBody_->hide();

    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(22);
    stack->addLayout(summary);
    stack->addWidget(divider(content_));
    stack->addLayout(findingsSlot_);
    stack->addWidget(divider(content_));
    stack->addWidget(checklistHeader_);
    stack->addWidget(checklistBody_);
    stack->setSpacing(22);
    setChecklistExpanded(false);
    // The view stays empty until apply shows the first report.
    content_->hide();
}

EmailChecksView::~EmailChecksView() = default;

// The signal blocker stops setChecked from emitting toggled and calling this method again; a call
// made from the toggle itself finds the state already matching. The chevron points right when
// collapsed and down when expanded.
void EmailChecksView::setChecklistExpanded(bool expanded) {
    expanded_ = expanded;
    const QSignalBlocker quiet(checklistHeader_);
    checklistHeader_->setChecked(expanded);
    SymbolIcon::apply(checklistHeader_,
                      expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                      WindowPalette::secondaryLabel(palette()), WindowPalette::secondaryLabel(palette()));
    checklistBody_->setVisible(expanded);
}

// A null message is ignored and the current report stays. The same id is also ignored even when
// the record differs, so only a new id clears the view, collapses the checklist and starts a run
// under a fresh counter.
void EmailChecksView::setMessage(MessagePtr message) {
    if (!message)
        return;
    if (message_ && message_->id == message->id)
        return;
    message_ = std::move(message);
    clear();
    setChecklistExpanded(false);
    run(message_, ++runs_);
}

// Raising the counter makes any run still in flight stale; the shown report stays until the new
// result is applied.
void EmailChecksView::rerunChecks() {
    if (message_)
        run(message_, ++runs_);
}

// The coroutine can resume after the view is gone, so a QPointer tells whether it still exists
// before any member is touched. The lambda captures its own copy of the message pointer, so the
// pool task does not read message_.
QCoro::Task<> EmailChecksView::run(MessagePtr message, std::uint64_t counter) {
    QPointer<EmailChecksView> self(this);
    running_ = true;
    // Hostile bodies take the rules seconds: never on the main thread.
    auto validate = [message] { return EmailQualityValidator::validate(*message); };
    EmailQualityReport report = co_await onTaskPool(std::move(validate));
    // The result is dropped when the view was destroyed, when a later run or re-run raised runs_,
    // or when the message changed. For example, run 3 is in flight, Re-run raises runs_ to 4, and
    // run 3's result then fails 3 != 4 and is discarded.
    if (!self || counter != runs_ || !message_ || message_->id != message->id)
        co_return;
    running_ = false;
    apply(std::move(report));
}

// Raising the build generation turns any queued buildRows call into a no-op before the pending
// sections and the report their rows point into are dropped. Deleting the findings widget also
// takes it out of findingsSlot_.
void EmailChecksView::clear() {
    ++buildGeneration_;
    pending_.clear();
    report_.reset();
    delete findings_;
    findings_ = nullptr;
    content_->hide();
}

// The summary is updated first, and then the findings are rebuilt from scratch under a new
// generation. The first batch of rows is built at once and the rest are queued, so content_ shows
// with the first rows already present.
void EmailChecksView::apply(EmailQualityReport report) {
    report_ = std::move(report);
    const EmailQualityReport& shown = *report_;
    dial_->setScore(shown.score);
    const QualityVerdict verdict = QualityVerdict::of(shown);
    verdictTitle_->setText(verdict.title);
    verdictDescription_->setText(verdict.description);
    // An empty description is hidden, and verdictDescription then reports an empty string.
    verdictDescription_->setVisible(!verdict.description.isEmpty());
    // capsule_ is always created as a SeverityCapsule in the constructor, so this downcast holds.
    static_cast<SeverityCapsule*>(capsule_)->setSeverity(shown.overallSeverity);
    updateGeneratedText();

    delete findings_;
    ++buildGeneration_;
    pending_.clear();
    pendingSection_ = 0;
    pendingRow_ = 0;
    findings_ = buildFindings(shown);
    findingsSlot_->addWidget(findings_);
    buildRows(buildGeneration_);
    content_->show();
    emit reportShown();
}

// With no sections, the empty state is returned and nothing is queued, so isBuildingRows is false
// right away. Otherwise each section's layout is queued with pointers to its checks and issues;
// those pointers refer into report_, which lives until the next apply or clear, and both of those
// also raise the generation.
QWidget* EmailChecksView::buildFindings(const EmailQualityReport& report) {
    const std::vector<QualityReportSection> sections = QualityReportSection::sections(report);
    if (sections.empty())
        return emptyState(content_);
    auto* box = new QWidget(content_);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    for (const QualityReportSection& shown : sections) {
        QWidget* added = section(shown, box);
        layout->addWidget(added);
        pending_.push_back({static_cast<QVBoxLayout*>(added->layout()), shown.checks, shown.issues,
                            shown.hiddenCount > 0 ? 1 : 0});
    }
    return box;
}

// The budget is shared across sections, and each section's share of a batch goes into one new
// container. For example, with a batch size of 100 and sections of 30 and 250 rows, the first turn
// adds all 30 rows and then 70 more, the second adds 100, and the third adds the last 80 and
// schedules nothing more.
void EmailChecksView::buildRows(std::uint64_t generation) {
    if (generation != buildGeneration_)
        return;
    std::size_t budget = rowBatchSize;
    while (budget > 0 && pendingSection_ < pending_.size()) {
        PendingSection& target = pending_[pendingSection_];
        // The batch's rows go into one container that is shown whole: one layout pass per batch.
        auto* container = new QWidget(target.layout->parentWidget());
        auto* rows = new QVBoxLayout(container);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(target.layout->spacing());
        const std::size_t total = target.checks.size() + target.issues.size();
        for (; budget > 0 && pendingRow_ < total; --budget, ++pendingRow_) {
            // Inside a section, the row cursor runs through the checks first and then continues
            // into the issues, offset by the number of checks.
            if (pendingRow_ < target.checks.size())
                rows->addWidget(findingRow(*target.checks[pendingRow_], container));
            else
                rows->addWidget(resourceRow(*target.issues[pendingRow_ - target.checks.size()], container));
        }
        // The container goes before the section's trailing items, so batches follow the heading
        // and earlier batches and stay above the "more" line.
        target.layout->insertWidget(target.layout->count() - target.trailing, container);
        if (pendingRow_ == total) {
            ++pendingSection_;
            pendingRow_ = 0;
        }
    }
    if (pendingSection_ < pending_.size())
        QTimer::singleShot(0, this, [this, generation] { buildRows(generation); });
}

// The phrase is relative to the current time and is recomputed only when a report is applied or
// the view is shown again, not on a timer.
void EmailChecksView::updateGeneratedText() {
    if (!report_)
        return;
    const QString phrase = qStringFromUTF8(
        RelativeDate::shared().format(report_->generatedAt.unixSeconds(), Date::now().unixSeconds()));
    generated_->setText(tr("Generated %1").arg(phrase));
}

void EmailChecksView::styleChecklistHeader() {
    // A style sheet hands the button the application's palette: its text colour is the view's own.
    checklistHeader_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 4px 0; border: none; color: %1; }")
            .arg(palette().color(QPalette::WindowText).name(QColor::HexArgb)));
}

// A palette change restyles the header, because its style sheet fixes the text colour it had when
// it was last styled.
void EmailChecksView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        styleChecklistHeader();
}

void EmailChecksView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateGeneratedText();
}

QString EmailChecksView::verdictTitle() const {
    return verdictTitle_->text();
}

QString EmailChecksView::verdictDescription() const {
    // Visibility is tested relative to content_, so the answer depends only on whether the
    // description was hidden for being empty, not on whether the view is on screen.
    return verdictDescription_->isVisibleTo(content_) ? verdictDescription_->text() : QString();
}

QString EmailChecksView::generatedText() const {
    return generated_->text();
}

} // namespace postlark
