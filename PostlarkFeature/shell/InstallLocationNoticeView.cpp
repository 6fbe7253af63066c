// InstallLocationNoticeView.cpp - the notice that offers to move Postlark into ~/Applications.
#include "shell/InstallLocationNoticeView.hpp"

#include "shell/AppRelocator.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace postlark {

namespace {

// The dialog's fixed width, also the width the height is measured against in `rebuildContent`.
constexpr int noticeWidth = 440;
// Shared size for step icons, the number circles, the spinner frames and the move button's icon.
constexpr int stepIconSize = 16;

/// Everything on the notice is fixed text or a file path: never rich text.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

/// Paints a step-sized icon, sharp on high-density screens.
QIcon paintedIcon(const std::function<void(QPainter&)>& paint) {
    // The pixmap is sized in device pixels and tagged with the ratio, so at ratio 2 it holds 32×32
    // pixels yet lays out as 16×16.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(stepIconSize, stepIconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap's contents are undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    // The painter must finish before the pixmap is wrapped in an icon.
    painter.end();
    return QIcon(pixmap);
}

/// A filled circle with a step number in it, as the manual steps' icons.
QIcon numberIcon(int number, const QPalette& palette) {
    return paintedIcon([&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.color(QPalette::PlaceholderText));
        // The half-pixel inset keeps the antialiased edge inside the square: a 15×15 circle in a
        // 16×16 pixmap.
        painter.drawEllipse(QRectF(0.5, 0.5, stepIconSize - 1, stepIconSize - 1));
        QFont font = painter.font();
        // At 16 pixels the digit is 11 pixels high, leaving room inside the circle.
        font.setPixelSize(stepIconSize - 5);
        font.setBold(true);
        painter.setFont(font);
        // The Base colour on a PlaceholderText circle keeps the digit readable in light and dark
        // palettes.
        painter.setPen(palette.color(QPalette::Base));
        painter.drawText(QRectF(0, 0, stepIconSize, stepIconSize), Qt::AlignCenter, QString::number(number));
    });
}

/// One frame of the small circular progress indicator: a three-quarter arc turned by `angle`.
QIcon spinnerFrame(int angle, const QColor& colour) {
    return paintedIcon([&](QPainter& painter) {
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree; the negative start makes a growing `angle` turn
        // the arc clockwise, e.g. angle 30 starts at -480, spanning 270 × 16 = 4320.
        painter.drawArc(QRectF(2, 2, stepIconSize - 4, stepIconSize - 4), -angle * 16, 270 * 16);
    });
}

} // namespace

InstallLocationNoticeView::InstallLocationNoticeView(AppInstallLocation::Status status,
                                                     RelocationService& relocator,
                                                     std::function<void()> onSuppress, QWidget* parent)
    : QDialog(parent), relocator_(relocator), onSuppress_(std::move(onSuppress)) {
    // Window-modal blocks only the parent window, not the rest of the application.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Move Postlark to ~/Applications"));
    setAccessibleName(windowTitle());
    setFixedWidth(noticeWidth);

    // The sheet has no margins so the divider runs edge to edge; the content and the button bar
    // carry their own.
    auto* sheet = new QVBoxLayout(this);
    sheet->setSpacing(0);
    sheet->setContentsMargins(0, 0, 0, 0);

    auto* content = new QVBoxLayout;
    content->setSpacing(16);
    content->setContentsMargins(20, 20, 20, 20);
    sheet->addLayout(content);

    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    auto* symbol = plainLabel(QString(), this);
    // One and a half times the large icon size, e.g. 32 gives 48.
    const int symbolSize = style()->pixelMetric(QStyle::PM_LargeIconSize) * 3 / 2;
    // Falls back to the style's down arrow when the icon theme has no such icon.
    symbol->setPixmap(
        QIcon::fromTheme(QStringLiteral("folder-download"), style()->standardIcon(QStyle::SP_ArrowDown))
            .pixmap(symbolSize, symbolSize));
    symbol->setAlignment(Qt::AlignCenter);
    header->addWidget(symbol);
    auto* title = plainLabel(tr("Move Postlark to ~/Applications"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    title->setAccessibleName(title->text());
    header->addWidget(title);
    auto* explanation = plainLabel(description(status), this);
    explanation->setObjectName(QStringLiteral("description"));
    explanation->setAlignment(Qt::AlignCenter);
    // The placeholder colour sets the explanation apart from the title.
    explanation->setForegroundRole(QPalette::PlaceholderText);
    explanation->setAccessibleName(explanation->text());
    header->addWidget(explanation);
    content->addLayout(header);

    // The group keeps its place; only the rows inside `contentRows_` are replaced on each rebuild.
    contentGroup_ = new QGroupBox(this);
    contentGroup_->setObjectName(QStringLiteral("contentGroup"));
    contentGroup_->setAccessibleName(tr("Steps"));
    contentRows_ = new QVBoxLayout(contentGroup_);
    contentRows_->setSpacing(8);
    contentRows_->setContentsMargins(4, 4, 4, 4);
    content->addWidget(contentGroup_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    sheet->addWidget(divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    // Set, not inherited: the sheet's layout has none, and the buttons stood edge to edge.
    bar->setSpacing(8);
    stopReminding_ = new QCheckBox(tr("Don't remind me again"), this);
    stopReminding_->setAccessibleName(stopReminding_->text());
    stopReminding_->setToolTip(
        tr("Stop showing this, even while Postlark runs from outside ~/Applications. You can "
           "turn it back on in Settings."));
    bar->addWidget(stopReminding_);
    bar->addStretch(1);
    runFromHere_ = new QPushButton(tr("Run From Here"), this);
    runFromHere_->setAccessibleName(runFromHere_->text());
    runFromHere_->setToolTip(
        tr("Carry on without moving — you'll be reminded each time Postlark starts from here"));
    // QDialog makes every push button auto-default, so a focused "Run From Here" would take Return
    // whenever "Move and Reopen" is absent or disabled.
    runFromHere_->setAutoDefault(false);
    bar->addWidget(runFromHere_);
    moveAndReopen_ = new QPushButton(tr("Move and Reopen"), this);
    moveAndReopen_->setAccessibleName(moveAndReopen_->text());
    // Makes Return start the move while the button is shown and enabled.
    moveAndReopen_->setDefault(true);
    // Sized so the spinner frames set as its icon during a move appear at step size.
    moveAndReopen_->setIconSize(QSize(stepIconSize, stepIconSize));
    bar->addWidget(moveAndReopen_);
    sheet->addLayout(bar);

    spinnerTimer_ = new QTimer(this);
    // With 30° per frame at 80 ms, one full turn takes 12 frames, about 960 ms.
    spinnerTimer_->setInterval(80);
    connect(spinnerTimer_, &QTimer::timeout, this, &InstallLocationNoticeView::advanceSpinner);
    // Goes through the overridden `reject`, so the suppression check and the in-move guard apply
    // to the button too.
    connect(runFromHere_, &QPushButton::clicked, this, &InstallLocationNoticeView::reject);
    connect(moveAndReopen_, &QPushButton::clicked, this, &InstallLocationNoticeView::moveAndReopen);

    // Builds the first rows and fixes the height; the width was already fixed above.
    rebuildContent();
}

QString InstallLocationNoticeView::description(AppInstallLocation::Status status) {
    switch (status) {
    // Only translocated and disk-image runs get their own text; unmoved and installed fall through
    // to the general one below.
    case AppInstallLocation::Status::translocated:
        return tr(
            "Postlark is running from a temporary copy that gets a new location every time you open it.");
    case AppInstallLocation::Status::diskImage:
        return tr(
            "Postlark is running straight from a read-only volume, such as a disk image you downloaded, "
            "rather than from ~/Applications. Nothing here outlives ejecting it — the app itself goes "
            "with it.");
    case AppInstallLocation::Status::unmoved:
    case AppInstallLocation::Status::installed:
        break;
    }
    return tr(
        "Postlark is running from outside ~/Applications and is still marked as downloaded. A downloaded "
        "copy belongs in ~/Applications, where the launcher keeps finding it.");
}

void InstallLocationNoticeView::reject() {
    // Escape and the title-bar close also arrive here, so a running move cannot be dismissed.
    if (moving_)
        return;
    // The callback may be empty; it runs before the dialog closes, and only with the box ticked.
    if (stopReminding_->isChecked() && onSuppress_)
        onSuppress_();
    QDialog::reject();
}

void InstallLocationNoticeView::moveAndReopen() {
    if (moving_)
        return;
    // Clears an earlier failure so the rebuild done by `setMoving` shows the move steps, not the
    // warning.
    failure_.reset();
    setMoving(true);
    relocator_.relocate(this, [this](const RelocationService::Result& result) {
        // The result holds either the destination path on success or a `RelocationError`.
        if (const auto* target = std::get_if<std::filesystem::path>(&result)) {
            // isMoving stays on: the sheet is gone and the process is about to end.
            spinnerTimer_->stop();
            // Calls the base accept directly and before relaunching, so the dialog is closed
            // before the new copy is started.
            QDialog::accept();
            relocator_.relaunch(*target);
            return;
        }
        // Keeps the error text, then `setMoving(false)` rebuilds the rows with the warning above
        // the manual steps.
        failure_ = QString::fromStdString(std::get<RelocationError>(result).description());
        setMoving(false);
    });
}

void InstallLocationNoticeView::setMoving(bool moving) {
    moving_ = moving;
    // The casts give the braced list a single `QWidget*` type.
    for (QWidget* control : {static_cast<QWidget*>(stopReminding_), static_cast<QWidget*>(runFromHere_),
                             static_cast<QWidget*>(moveAndReopen_)})
        control->setEnabled(!moving);
    if (moving) {
        spinnerAngle_ = 0;
        // Shows the first frame at once instead of after the first 80 ms tick.
        advanceSpinner();
        spinnerTimer_->start();
    } else {
        spinnerTimer_->stop();
        // Drops the last spinner frame so the button returns to text only.
        moveAndReopen_->setIcon(QIcon());
    }
    rebuildContent();
}

void InstallLocationNoticeView::advanceSpinner() {
    // Drawn in the button's text colour so the spinner matches the label it sits beside.
    moveAndReopen_->setIcon(spinnerFrame(spinnerAngle_, palette().color(QPalette::ButtonText)));
    // Wraps after 330 back to 0, cycling through 12 positions.
    spinnerAngle_ = (spinnerAngle_ + 30) % 360;
}

void InstallLocationNoticeView::rebuildContent() {
    // Removes rows until the layout is empty; the row widget and its layout item are both freed,
    // and a non-widget item yields a null widget, which delete ignores.
    while (QLayoutItem* item = contentRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Asked afresh on every rebuild; when no move is possible the move button is hidden and only
    // the manual steps are listed.
    const bool canRelocate = relocator_.canRelocate();
    moveAndReopen_->setVisible(canRelocate);
    // Three cases: a failure shows a warning, a divider and the manual steps; otherwise the
    // automatic move or the manual steps alone.
    if (failure_) {
        addStepRow(style()->standardIcon(QStyle::SP_MessageBoxWarning), *failure_, tr("Warning"));
        auto* divider = new QFrame(contentGroup_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        contentRows_->addWidget(divider);
        // Shown now, like the rows, so the height measured below includes it.
        divider->show();
        addManualSteps();
    } else if (canRelocate) {
        addStepRow(style()->standardIcon(QStyle::SP_DirIcon),
                   tr("Postlark moves itself to %1 and reopens from there")
                       .arg(QString::fromUtf8(AppRelocator::destinationDisplayName)),
                   tr("Folder"));
        addStepRow(style()->standardIcon(QStyle::SP_DialogApplyButton),
                   tr("The launcher finds it there from then on"), tr("Done"));
    } else {
        addManualSteps();
    }
    // The width is fixed, so the wrapped texts decide the height.
    layout()->activate();
    // Wrapped labels report a height for a given width, so asking at 440 yields the height the
    // texts actually need.
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(noticeWidth)
                                                 : layout()->totalSizeHint().height());
}

void InstallLocationNoticeView::addManualSteps() {
    // Three fixed steps, numbered 1 to 3 with icons and accessible names such as "Step 2".
    const QString steps[] = {tr("Quit Postlark"), tr("Move Postlark into ~/Applications in the file manager"),
                             tr("Open it from ~/Applications from now on")};
    int number = 1;
    for (const QString& step : steps) {
        addStepRow(numberIcon(number, palette()), step, tr("Step %1").arg(number));
        ++number;
    }
}

void InstallLocationNoticeView::addStepRow(const QIcon& icon, const QString& text, const QString& iconName) {
    auto* row = new QWidget(contentGroup_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* symbol = plainLabel(QString(), row);
    // The icon label must not wrap, unlike the text beside it.
    symbol->setWordWrap(false);
    symbol->setPixmap(icon.pixmap(stepIconSize, stepIconSize));
    symbol->setAccessibleName(iconName);
    // Keeps the icon beside the first line when the text wraps onto several.
    symbol->setAlignment(Qt::AlignTop);
    layout->addWidget(symbol);
    auto* label = plainLabel(text, row);
    label->setAccessibleName(text);
    // The text takes all remaining width, so it wraps instead of widening the row.
    layout->addWidget(label, 1);
    contentRows_->addWidget(row);
    // A layout shows new children only on a later loop turn; the size below must count them now.
    row->show();
}

} // namespace postlark
