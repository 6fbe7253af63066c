// ServerFooter.cpp - the panel under the sidebar's list: listener state, port, address, status line.
#include "window/ServerFooter.hpp"

#include "inbox/InboxViewModel.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/Opacity.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/RebuildScheduler.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace postlark {

namespace {

// The rounded panel is painted this far inside the widget, and the layout margins add the inner
// padding on top of it, so the text sits 8 + 12 = 20 pixels from the sides and 8 + 8 = 16 pixels
// from the top and bottom.
constexpr int outerMargin = 8;
constexpr int innerHorizontal = 12;
constexpr int innerVertical = 8;
constexpr int lineSpacing = 4;
constexpr int statusSpacing = 8;
constexpr int connectionSpacing = 4;
constexpr int symbolFrame = 16;
constexpr int symbolSize = 13;
constexpr qreal cornerRadius = 8;
constexpr qreal borderWidth = 0.5;
constexpr qreal fillOpacity = 0.3;
constexpr qreal borderOpacity = 0.4;
constexpr qreal bulletOpacity = 0.6;

// Plain text format makes characters such as "<" show literally instead of being read as rich text
// markup.
QLabel* plainLabel(const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

// The scheduler exists before any label does, so rebuild must not run until the constructor has
// assigned them all; the explicit call at its end is the first run.
ServerFooter::ServerFooter(InboxViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), scheduler_(new RebuildScheduler(this, [this] { rebuild(); })) {
    setObjectName(QStringLiteral("serverFooter"));
    setAccessibleName(tr("Server status"));
    // A fixed vertical policy keeps the panel at its layout's height, and that height shrinks when
    // the message line is hidden.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The symbol's frame is 16 wide; the image is drawn at the text's size inside it.
    auto* symbolBox = new QWidget(this);
    // The fixed frame keeps the status text in the same place when the symbol switches between
    // images of different widths.
    symbolBox->setFixedWidth(symbolFrame);
    auto* symbolLayout = new QHBoxLayout(symbolBox);
    symbolLayout->setContentsMargins(0, 0, 0, 0);
    statusSymbol_ =
        SecondaryText::apply(new SymbolLabel(QStringLiteral("wifi.slash"), symbolSize, {}, symbolBox));
    symbolLayout->addWidget(statusSymbol_, 0, Qt::AlignCenter);
    statusText_ = plainLabel(TextStyles::systemFont(13, QFont::DemiBold), this);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(statusSpacing);
    statusLine->addWidget(symbolBox);
    statusLine->addWidget(statusText_, 1);

    const QFont small = TextStyles::systemFont(12);
    portText_ = SecondaryText::apply(plainLabel(small, this));
    auto* bullet = SecondaryText::apply(plainLabel(small, this));
    bullet->setText(QStringLiteral("•"));
    // The effect dims the bullet below the secondary text colour, which the port and address show
    // undimmed.
    auto* dim = new QGraphicsOpacityEffect(bullet);
    dim->setOpacity(bulletOpacity);
    bullet->setGraphicsEffect(dim);
    addressText_ = SecondaryText::apply(new ElidedLabel(this));
    addressText_->setFont(small);
    auto* connectionLine = new QHBoxLayout;
    connectionLine->setSpacing(connectionSpacing);
    connectionLine->addWidget(portText_);
    connectionLine->addWidget(bullet);
    // Only the address stretches, so it is the one cut when the line runs short, while the port
    // and bullet keep their natural width.
    connectionLine->addWidget(addressText_, 1);

    messageText_ = SecondaryText::apply(new ElidedLabel(this));
    messageText_->setFont(small);

    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(outerMargin + innerHorizontal, outerMargin + innerVertical,
                              outerMargin + innerHorizontal, outerMargin + innerVertical);
    lines->setSpacing(lineSpacing);
    lines->addLayout(statusLine);
    lines->addLayout(connectionLine);
    lines->addWidget(messageText_);

    // Any of the three signals schedules a rebuild; rebuild reads every value afresh, so it does
    // not matter which signal fired.
    scheduler_->watch(&viewModel_, &InboxViewModel::isServerRunningChanged);
    scheduler_->watch(&viewModel_, &InboxViewModel::configurationChanged);
    scheduler_->watch(&viewModel_, &InboxViewModel::statusMessageChanged);
    rebuild();
}

void ServerFooter::rebuild() {
    const bool running = viewModel_.isServerRunning();
    statusSymbol_->setSymbolName(running ? QStringLiteral("antenna.radiowaves.left.and.right")
                                         : QStringLiteral("wifi.slash"));
    // No colour of its own while stopped: the secondary text colour.
    statusSymbol_->setColour(running ? WindowPalette::systemGreen() : QColor());
    statusText_->setText(running ? tr("Server running") : tr("Server stopped"));
    const ServerConfiguration& configuration = viewModel_.configuration();
    portText_->setText(PlainText::format(tr("Port: %1"), QString::number(configuration.port)));
    addressText_->setText(PlainText::singleLine(QString::fromStdString(configuration.bindAddress)));
    // Status lines carry mailbox names and error texts from outside.
    const std::optional<std::string>& message = viewModel_.statusMessage();
    messageText_->setText(message ? PlainText::singleLine(QString::fromStdString(*message)) : QString());
    // A hidden label takes no room in the layout, so without a status message the panel drops to
    // two lines.
    messageText_->setVisible(message.has_value());
}

void ServerFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the path: an inset of 8.25 puts its half-pixel width between 8.0
    // and 8.5, so its outer edge lands on the margin.
    const qreal inset = outerMargin + borderWidth / 2;
    const QRectF panel = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath rounded;
    rounded.addRoundedRect(panel, cornerRadius, cornerRadius);
    // The fill and the border share one path: the fill is gray11 at 0.3 opacity, and the border is
    // the palette's separator at 0.4.
    painter.fillPath(rounded, withOpacity(WindowPalette::gray11(), fillOpacity));
    painter.strokePath(rounded,
                       QPen(withOpacity(WindowPalette::separator(palette()), borderOpacity), borderWidth));
}

} // namespace postlark
