// OnboardingCard.cpp - the detail column's first-run card: where to send mail and how to configure it.
#include "window/OnboardingCard.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/ListenerControl.hpp"
#include "platform/Clipboard.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/QStringFromUTF8.hpp"
#include "widgets/RebuildScheduler.hpp"
#include "widgets/RoundedPanel.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"
#include "window/DisabledWhileHidden.hpp"
#include "window/OnboardingText.hpp"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace postlark {

namespace {

using Style = TextStyles::Style;

// The label is set to plain text so configuration values never render as markup.
QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    PlainText::setLabelText(label, text);
    label->setFont(font);
    return label;
}

/// A label whose lines wrap and grow the row vertically instead of being cut.
QLabel* makeWrappingLabel(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = makeLabel(text, font, parent);
    label->setWordWrap(true);
    // Expanding horizontally with word wrap means the height follows the width given, instead of
    // the text being cut.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// Keyboard selection is enabled too, and the I-beam cursor shows that the text can be selected.
void makeSelectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
}

// The font is taken by value and a bold copy is returned, so the caller's font is unchanged.
QFont bold(QFont font) {
    font.setBold(true);
    return font;
}

/// The card's column: as wide as the card offers, up to `maximumContentWidth`. Its ideal width is
/// that maximum, so the centring alignment gives it all the room up to there.
class CardColumn final : public QWidget {
public:
    explicit CardColumn(QWidget* parent) : QWidget(parent) {
        setMaximumWidth(OnboardingCard::maximumContentWidth);
    }

    // Reporting `maximumWidth()` (460) as the ideal width makes the outer layout's centring
    // alignment give the column all available room up to 460. The height comes from the default
    // hint.
    QSize sizeHint() const override { return {maximumWidth(), QWidget::sizeHint().height()}; }
};

} // namespace

// `rebuild_` is parented to the card, so Qt deletes it with the card. Its callback uses widgets
// that the `make*` calls create further down in the body.
OnboardingCard::OnboardingCard(InboxViewModel& model, Clipboard& clipboard, OnboardingSnippet snippet,
                               QWidget* parent)
    : QWidget(parent), model_(model), clipboard_(clipboard), snippet_(snippet),
      rebuild_(new RebuildScheduler(this, [this] { rebuild(); })) {
    setObjectName(QStringLiteral("onboardingCard"));
    setAccessibleName(QStringLiteral("Waiting for your first email"));

    // The sections are added top to bottom in the order of these calls.
    content_ = new CardColumn(this);
    auto* sections = new QVBoxLayout(content_);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(22);
    sections->addWidget(makeHeader());
    sections->addWidget(makeEndpointBox());
    sections->addWidget(makeMailboxHint());
    sections->addWidget(makeServerWarning());
    sections->addWidget(makeExampleConfiguration());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->addWidget(content_, 0, Qt::AlignHCenter | Qt::AlignTop);

    // These three signals are the only model changes the card follows. The scheduler collapses a
    // burst of them into one rebuild.
    rebuild_->watch(&model_, &InboxViewModel::configurationChanged);
    rebuild_->watch(&model_, &InboxViewModel::isServerRunningChanged);
    rebuild_->watch(&model_, &InboxViewModel::isBusyChanged);
    // Must come after every `make*` call, because `rebuild` dereferences `endpointLine_`,
    // `snippetText_`, `serverWarning_` and `startServer_`. It fills the endpoint label, which is
    // created empty, and sets the warning's visibility from the model.
    rebuild_->rebuildNow();
}

QWidget* OnboardingCard::makeHeader() {
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        new SymbolLabel(QStringLiteral("envelope.badge"), 44, WindowPalette::accentBlue(), header), 0,
        Qt::AlignHCenter);
    column->addWidget(makeLabel(QStringLiteral("Waiting for your first email"),
                                bold(TextStyles::font(Style::title2)), header),
                      0, Qt::AlignHCenter);
    QLabel* lead = SecondaryText::apply(makeWrappingLabel(
        QStringLiteral("Point your app's SMTP settings at Postlark and send a test message."),
        TextStyles::font(Style::callout), header));
    lead->setAlignment(Qt::AlignHCenter);
    column->addWidget(lead);
    return header;
}

QWidget* OnboardingCard::makeEndpointBox() {
    RoundedPanel* box = RoundedPanel::box(this);
    box->setObjectName(QStringLiteral("endpointBox"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    QFont captionFont = bold(TextStyles::font(Style::caption));
    // Absolute spacing adds 0.5 px between letters of the upper-case caption.
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    column->addWidget(SecondaryText::apply(makeLabel(QStringLiteral("SMTP ENDPOINT"), captionFont, box)), 0,
                      Qt::AlignHCenter);

    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    // The stretches on both sides centre the endpoint text and its copy button together as one
    // pair.
    line->addStretch();
    endpointLine_ = makeLabel(QString(), TextStyles::monospacedFont(22, QFont::DemiBold), box);
    endpointLine_->setObjectName(QStringLiteral("endpointLine"));
    makeSelectable(endpointLine_);
    line->addWidget(endpointLine_, 0, Qt::AlignVCenter);
    QToolButton* copy = makeCopyButton(QStringLiteral("copyEndpoint"));
    // The endpoint is recomputed from the current configuration at click time, rather than read
    // back from the label.
    connect(copy, &QToolButton::clicked, this,
            [this] { copyToClipboard(OnboardingText::endpointLine(model_.configuration())); });
    line->addWidget(copy, 0, Qt::AlignVCenter);
    line->addStretch();
    column->addLayout(line);

    column->addWidget(SecondaryText::apply(makeLabel(QStringLiteral("any username, any password"),
                                                     TextStyles::font(Style::footnote), box)),
                      0, Qt::AlignHCenter);
    return box;
}

QWidget* OnboardingCard::makeMailboxHint() {
    RoundedPanel* box = RoundedPanel::box(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    // The symbol is sized to the body text's pixel size so it matches the hint's line height.
    const int symbolSize = TextStyles::pixelSize(Style::body);
    row->addWidget(
        new SymbolLabel(QStringLiteral("folder.badge.plus"), symbolSize, WindowPalette::accentBlue(), box), 0,
        Qt::AlignTop);
    // Stretch 1 gives the wrapping text all remaining width. Top alignment keeps the symbol level
    // with its first line.
    row->addWidget(SecondaryText::apply(makeWrappingLabel(
                       QStringLiteral("The SMTP username you connect with becomes the mailbox "
                                      "name in the sidebar, so give each app its own username."),
                       TextStyles::font(Style::footnote), box)),
                   1, Qt::AlignTop);
    return box;
}

QWidget* OnboardingCard::makeServerWarning() {
    RoundedPanel* box = RoundedPanel::warning(this);
    box->setObjectName(QStringLiteral("serverWarning"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    const int symbolSize = TextStyles::pixelSize(Style::body);
    row->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), symbolSize,
                                   WindowPalette::systemOrange(), box),
                   0, Qt::AlignVCenter);
    row->addWidget(SecondaryText::apply(makeWrappingLabel(QStringLiteral("The capture server is stopped."),
                                                          TextStyles::font(Style::footnote), box)),
                   1, Qt::AlignVCenter);
    row->addSpacing(8);
    startServer_ = new QPushButton(QStringLiteral("Start Server"), box);
    startServer_->setObjectName(QStringLiteral("startServer"));
    startServer_->setAccessibleName(QStringLiteral("Start Server"));
    // Start or stop is decided when the click runs: the server may have started elsewhere meanwhile.
    connect(startServer_, &QPushButton::clicked, this, [this] {
        // The running state is read at click time, so a server that is already running is stopped
        // instead.
        if (model_.isServerRunning())
            model_.listener().stopServer();
        else
            model_.listener().startServer();
    });
    row->addWidget(startServer_, 0, Qt::AlignVCenter);
    // Hidden once the server runs: its button, which would stop it then, must not be pressable
    // through assistive technology either.
    DisabledWhileHidden::apply(box);
    // Kept so `rebuild` can hide this whole box while the server runs.
    serverWarning_ = box;
    return box;
}

QWidget* OnboardingCard::makeExampleConfiguration() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The segmented picker: one exclusive, checkable button per snippet kind, in declaration order.
    auto* picker = new QWidget(section);
    picker->setObjectName(QStringLiteral("snippetPicker"));
    picker->setAccessibleName(QStringLiteral("Example configuration"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // An exclusive group leaves exactly one segment checked; checking one unchecks the rest.
    snippetPicker_ = new QButtonGroup(picker);
    snippetPicker_->setExclusive(true);
    for (OnboardingSnippet snippet : allOnboardingSnippets) {
        // The raw value is both the visible label and part of the object name; for example,
        // laravel gives "Laravel" and "snippetLaravel".
        const QString label = qStringFromUTF8(rawValue(snippet));
        auto* segment = new QPushButton(label, picker);
        segment->setObjectName(QStringLiteral("snippet") + label);
        segment->setAccessibleName(label);
        segment->setCheckable(true);
        // The "first" and "last" properties select the stylesheet rules that round the outer
        // corners. The middle segment gets neither.
        if (snippet == allOnboardingSnippets.front())
            segment->setProperty("segment", QStringLiteral("first"));
        if (snippet == allOnboardingSnippets.back())
            segment->setProperty("segment", QStringLiteral("last"));
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Each button's id is the enum's integer value. `setSelectedSnippet` and the `idClicked`
        // handler convert back with `int(...)` and `OnboardingSnippet(id)`, so ids and enum values
        // must stay equal.
        snippetPicker_->addButton(segment, int(snippet));
        segments->addWidget(segment);
    }
    connect(snippetPicker_, &QButtonGroup::idClicked, this, [this](int id) {
        const auto chosen = OnboardingSnippet(id);
        // Clicking the segment that is already chosen emits nothing. It stays checked because the
        // group is exclusive.
        if (chosen == snippet_)
            return;
        // The display is updated before the signal, so a listener that reads `selectedSnippet()`
        // sees the new choice.
        setSelectedSnippet(chosen);
        emit snippetChosen(chosen);
    });
    // Joined segments, the chosen one filled with the accent so the choice reads at a glance.
    picker->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: palette(button-text); border: 1px solid %2;"
            " border-left-width: 0px; padding: 4px 12px; }"
            "QPushButton[segment=\"first\"] { border-left-width: 1px; border-top-left-radius: 6px;"
            " border-bottom-left-radius: 6px; }"
            "QPushButton[segment=\"last\"] { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
            "QPushButton:checked { background: %3; }"
            "QPushButton:focus { border-color: %3; }")
            .arg(WindowPalette::gray25().name(), WindowPalette::gray28().name(),
                 WindowPalette::systemAccent().name()));
    column->addWidget(picker);

    // The snippet box: the text, with the copy button laid over its top trailing corner.
    RoundedPanel* box = RoundedPanel::box(section);
    // The text and the corner layout both occupy cell (0, 0), so the copy button is drawn over the
    // text.
    auto* overlay = new QGridLayout(box);
    overlay->setContentsMargins(0, 0, 0, 0);
    snippetText_ = makeLabel(QString(), TextStyles::monospacedFont(12), box);
    snippetText_->setObjectName(QStringLiteral("snippetText"));
    snippetText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    makeSelectable(snippetText_);
    overlay->addWidget(snippetText_, 0, 0);
    QToolButton* copy = makeCopyButton(QStringLiteral("copySnippet"));
    // The text keeps clear of the button at its trailing edge, so a long first line is never
    // covered; the box grows instead.
    const int cornerMargin = 8;
    // The trailing margin is at least 14, or wider if the button needs room. If the button's hint
    // were 24 px wide, the margin would be 8 + 24 + 6 = 38.
    snippetText_->setContentsMargins(14, 14, std::max(14, cornerMargin + copy->sizeHint().width() + 6), 14);
    connect(copy, &QToolButton::clicked, this,
            [this] { copyToClipboard(OnboardingText::snippetText(snippet_, model_.configuration())); });
    auto* corner = new QVBoxLayout;
    corner->setContentsMargins(cornerMargin, cornerMargin, cornerMargin, cornerMargin);
    corner->addWidget(copy);
    // Aligning the corner layout top-right within the shared cell pins the button to the box's top
    // trailing corner.
    overlay->addLayout(corner, 0, 0, Qt::AlignTop | Qt::AlignRight);
    column->addWidget(box);

    // Called only once both `snippetPicker_` and `snippetText_` exist, so the initial snippet is
    // checked and its text shown.
    setSelectedSnippet(snippet_);
    return section;
}

// The button is created with the card as parent; adding it to a layout then reparents it into its
// box.
QToolButton* OnboardingCard::makeCopyButton(const QString& objectName) {
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    // Auto-raise keeps the button flat until the pointer hovers over it.
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    SymbolIcon::apply(button, QStringLiteral("doc.on.doc"), WindowPalette::accentBlue(),
                      WindowPalette::secondaryLabel(palette()));
    button->setToolTip(QStringLiteral("Copy to clipboard"));
    button->setAccessibleName(QStringLiteral("Copy to clipboard"));
    return button;
}

// Width 600 minus margins 32 and 32 leaves 536, which is capped at 460, and the column's height
// for 460 is used. If the column has no height-for-width (it returns a negative value), its
// size-hint height is used instead. The 64 px of top and bottom margins are added either way.
int OnboardingCard::heightForWidth(int width) const {
    // The column is at most `maximumContentWidth` wide whatever the card's width: its height is
    // that width's.
    const QMargins margins = layout()->contentsMargins();
    const int columnWidth = std::min(width - margins.left() - margins.right(), maximumContentWidth);
    const int columnHeight = content_->heightForWidth(columnWidth);
    return margins.top() + margins.bottom() +
           (columnHeight < 0 ? content_->sizeHint().height() : columnHeight);
}

// The clipboard is cleared before setting, and the text is converted to a std::string for the
// `Clipboard` interface.
void OnboardingCard::copyToClipboard(const QString& text) {
    clipboard_.clear();
    clipboard_.setText(text.toStdString());
}

void OnboardingCard::setSelectedSnippet(OnboardingSnippet snippet) {
    // The snippet is stored even before the picker exists, so a later build shows the stored
    // choice.
    snippet_ = snippet;
    // This guard covers a call made before `makeExampleConfiguration` has created the picker.
    if (!snippetPicker_)
        return;
    // A programmatic `setChecked` does not emit `clicked`, so `idClicked` and `snippetChosen` stay
    // silent here.
    snippetPicker_->button(int(snippet))->setChecked(true);
    snippetText_->setText(OnboardingText::snippetText(snippet_, model_.configuration()));
}

// The endpoint and the snippet text are both regenerated, since either may show the host or port.
// The warning is hidden while the server runs, and the start button is disabled while the model is
// busy.
void OnboardingCard::rebuild() {
    const ServerConfiguration& configuration = model_.configuration();
    endpointLine_->setText(OnboardingText::endpointLine(configuration));
    snippetText_->setText(OnboardingText::snippetText(snippet_, configuration));
    serverWarning_->setVisible(!model_.isServerRunning());
    startServer_->setEnabled(!model_.isBusy());
}

} // namespace postlark
