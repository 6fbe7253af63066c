// ConnectAnAgentBlock.cpp - the API's URLs and the agent registration command, each with Copy.
#include "shell/ConnectAnAgentBlock.hpp"

#include "shell/SettingsDraft.hpp"
#include "shell/SettingsLinkButton.hpp"
#include "shell/WholeWordsText.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/QStringFromUTF8.hpp"
#include "widgets/RoundedPanel.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/TextStyles.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace postlark {

namespace {

// This placeholder is shown in both URL rows when the draft yields no base URL.
const QString unavailable = QStringLiteral("—");

// Row names and the note below the command share this caption style: plain text, caption font and
// secondary colour.
QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    PlainText::setLabelText(label, text);
    label->setFont(TextStyles::font(TextStyles::Style::caption));
    SecondaryText::apply(label);
    return label;
}

// The plain-text format shows a URL literally, even if it contains characters that look like
// markup.
QLabel* monospacedValue(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyles::monospacedFont(TextStyles::pixelSize(TextStyles::Style::caption)));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ConnectAnAgentBlock::ConnectAnAgentBlock(CopyAction onCopy, QWidget* parent)
    : QWidget(parent), onCopy_(std::move(onCopy)) {
    // The vertical layout must be installed on this widget before addURLRow runs. addURLRow
    // appends its rows through layout(), so the title must also be added first to stay on top.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* title = new QLabel(this);
    PlainText::setLabelText(title, QStringLiteral("Connect an agent"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    stack->addWidget(title);

    // addURLRow fills each Copy button pointer through its reference parameter, so the connections
    // can only be made after these calls.
    baseURL_ = addURLRow(QStringLiteral("Base URL"), baseURLCopy_);
    mcpURL_ = addURLRow(QStringLiteral("MCP endpoint"), mcpURLCopy_);
    // URL copies always pass false as the secret flag. They copy the label's current text, which
    // is the dash when no base URL exists; showDraft disables the buttons in that case.
    connect(baseURLCopy_, &QPushButton::clicked, this,
            [this] { onCopy_(baseURL_->text().toStdString(), false); });
    connect(mcpURLCopy_, &QPushButton::clicked, this,
            [this] { onCopy_(mcpURL_->text().toStdString(), false); });

    auto* group = new QVBoxLayout;
    group->setSpacing(6);
    group->addWidget(captionLabel(QStringLiteral("Point Claude Code at it"), this));
    auto* commandRow = new QHBoxLayout;
    commandRow->setSpacing(10);
    auto* box = new RoundedPanel(palette().color(QPalette::Base), palette().color(QPalette::Mid), this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    command_ = new WholeWordsText(box);
    command_->setObjectName(QStringLiteral("agentCommand"));
    command_->setFont(TextStyles::monospacedFont(TextStyles::pixelSize(TextStyles::Style::caption)));
    // Read as its value (the command), with what it is as the description.
    command_->setAccessibleDescription(QStringLiteral("Registration command"));
    boxLayout->addWidget(command_);
    commandRow->addWidget(box, 1, Qt::AlignTop);
    commandCopy_ = SettingsLinkButton::make(QStringLiteral("Copy"), this);
    commandCopy_->setObjectName(QStringLiteral("agentCommandCopy"));
    commandCopy_->setAccessibleName(QStringLiteral("Copy command"));
    commandCopy_->setAccessibleDescription(QStringLiteral("Copy the claude mcp add command"));
    // This copies the stored raw command rather than the widget's text, together with the secret
    // flag set by showDraft.
    connect(commandCopy_, &QPushButton::clicked, this, [this] { onCopy_(commandValue_, commandIsSecret_); });
    commandRow->addWidget(commandCopy_, 0, Qt::AlignTop);
    group->addLayout(commandRow);
    note_ = captionLabel(QString(), this);
    note_->setObjectName(QStringLiteral("agentNote"));
    note_->setWordWrap(true);
    group->addWidget(note_);
    stack->addLayout(group);
}

QLabel* ConnectAnAgentBlock::addURLRow(const QString& label, QPushButton*& copy) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* name = captionLabel(label, this);
    name->setFixedWidth(90);
    row->addWidget(name);
    auto* value = monospacedValue(this);
    // The value is what a screen reader reads; the caption names it (as description and relation).
    value->setAccessibleDescription(label);
    name->setBuddy(value);
    row->addWidget(value);
    copy = SettingsLinkButton::make(QStringLiteral("Copy"), this);
    copy->setAccessibleName(QStringLiteral("Copy ") + label);
    row->addWidget(copy);
    row->addStretch(1);
    // This cast relies on the constructor having installed a QVBoxLayout on this widget.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return value;
}

// Both URLs come from the same base: "<base>/api/v1" and "<base>/mcp". Without a base URL, both
// rows show the dash and both Copy buttons are disabled.
void ConnectAnAgentBlock::showDraft(const ServerConfiguration& draft) {
    const auto baseURL = SettingsDraft::agentBaseURL(draft);
    const auto command = SettingsDraft::agentCommand(draft);
    baseURL_->setText(baseURL ? qStringFromUTF8(*baseURL + "/api/v1") : unavailable);
    mcpURL_->setText(baseURL ? qStringFromUTF8(*baseURL + "/mcp") : unavailable);
    baseURLCopy_->setEnabled(baseURL.has_value());
    mcpURLCopy_->setEnabled(baseURL.has_value());
    // When there is no command, the copy value is emptied and the command's Copy button is
    // disabled.
    commandValue_ = command.value_or(std::string());
    // The command counts as secret only when a token is present and non-empty.
    commandIsSecret_ = draft.apiToken && !draft.apiToken->empty();
    command_->setValue(command ? qStringFromUTF8(*command)
                               : QStringLiteral("Enter an IP address or host name as the API bind address."));
    commandCopy_->setEnabled(command.has_value());
    // The note speaks of the command; without one it would describe nothing shown.
    note_->setVisible(command.has_value());
    // The wording depends only on whether the draft has a token at all, not on whether that token
    // is empty.
    note_->setText(
        draft.apiToken
            ? QStringLiteral("The command carries the token, so anything you paste it into is already "
                             "authenticated.")
            : QStringLiteral("No token is set, so the API answers any request from this computer."));
}

} // namespace postlark
