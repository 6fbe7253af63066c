// SettingsSection.cpp - a card of the settings window: a header and rows that share a label column.
#include "shell/SettingsSection.hpp"

#include "shell/SettingField.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/TextStyles.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace postlark {

namespace {

constexpr int inset = 20;
constexpr qreal cornerRadius = 16;

/// The card's outer layout. It hands the rows their column width for the width it is about to lay
/// out, before the rows and their word-wrapped labels are placed. Height-for-width queries are left
/// alone: they also come for widths the card never gets (size hints), and a change made then would
/// only be undone by the next layout. A changed column invalidates the layout, so the heights asked
/// after it are those of the new column.
class SectionLayout final : public QVBoxLayout {
public:
    explicit SectionLayout(SettingsSection* section) : QVBoxLayout(section), section_(section) {}

    void setGeometry(const QRect& rect) override {
        section_->applyColumnWidth(rect.width());
        QVBoxLayout::setGeometry(rect);
    }

private:
    SettingsSection* section_;
};

/// The header symbol: drawn in the accent colour, 24 high, centred in a 36-point circle of the
/// accent at 12 %.
class SectionSymbol final : public QWidget {
public:
    SectionSymbol(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {
        setFixedSize(36, 36);
        setProperty(SymbolIcon::propertyName, name);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor accent = palette().color(QPalette::Highlight);
        QColor circle = accent;
        circle.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(circle);
        painter.drawEllipse(rect());
        SymbolIcon::paint(&painter, QRectF(6, 6, 24, 24), name_, accent);
    }

private:
    QString name_;
};

} // namespace

double settingsColumnWidth(double available, double measuredLabel, double controlWidth) {
    const double half = available * 0.5;
    const double wanted = measuredLabel <= half ? half : measuredLabel;
    const double column = std::max(200.0, wanted);
    const double rest = available - 44 - std::min(controlWidth, 200.0);
    if (rest > 0 && rest < column)
        return rest;
    return column;
}

SettingsSection::SettingsSection(const QString& symbol, const QString& title, const QString& description,
                                 QWidget* parent)
    : QFrame(parent) {
    setAccessibleName(title);
    auto* outer = new SectionLayout(this);
    outer->setContentsMargins(inset, inset, inset, inset);
    outer->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new SectionSymbol(symbol, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = new QLabel(this);
    PlainText::setLabelText(title_, title);
    QFont titleFont = TextStyles::font(TextStyles::Style::title3);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    description_ = new QLabel(this);
    PlainText::setLabelText(description_, description);
    description_->setFont(TextStyles::font(TextStyles::Style::callout));
    description_->setWordWrap(true);
    SecondaryText::apply(description_);
    texts->addWidget(title_);
    texts->addWidget(description_);
    header->addLayout(texts, 1);
    outer->addLayout(header);

    content_ = new QVBoxLayout;
    content_->setSpacing(12);
    outer->addLayout(content_);
}

void SettingsSection::addWidget(QWidget* widget) {
    content_->addWidget(widget);
}

void SettingsSection::addDivider() {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    content_->addWidget(line);
}

QList<SettingField*> SettingsSection::rows() const {
    QList<SettingField*> own;
    for (SettingField* row : findChildren<SettingField*>()) {
        QWidget* ancestor = row->parentWidget();
        while (ancestor && !qobject_cast<SettingsSection*>(ancestor))
            ancestor = ancestor->parentWidget();
        if (ancestor == this)
            own.append(row);
    }
    return own;
}

void SettingsSection::applyColumnWidth(int cardWidth) {
    const QList<SettingField*> own = rows();
    int measured = 0;
    int control = own.isEmpty() ? 200 : 0;
    for (SettingField* row : own) {
        measured = std::max(measured, row->measuredLabelWidth());
        control = std::max(control, row->controlWidth());
    }
    columnWidth_ = static_cast<int>(std::lround(settingsColumnWidth(cardWidth, measured, control)));
    for (SettingField* row : own)
        row->setColumnWidth(columnWidth_);
}

void SettingsSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    QColor fill = palette().color(QPalette::Button);
    fill.setAlphaF(0.55f);
    painter.fillPath(path, fill);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.08f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
}

} // namespace postlark
