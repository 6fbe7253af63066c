// SettingsWindowGeneral.cpp - the General tab of the settings window: its cards, rows and derived texts.
#include "shell/SettingsWindow.hpp"

#include "api/APIAccessPolicy.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/ConnectAnAgentBlock.hpp"
#include "shell/SettingPicker.hpp"
#include "shell/SettingToggle.hpp"
#include "shell/SettingsDraft.hpp"
#include "shell/SettingsLinkButton.hpp"
#include "shell/SettingsModel.hpp"
#include "shell/SettingsSection.hpp"
#include "shell/StyledField.hpp"
#include "shell/WholeWordsText.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/QStringFromUTF8.hpp"
#include "widgets/RoundedPanel.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/SymbolLabel.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"
#include "window/DisabledWhileHidden.hpp"
#include "window/MainWindow.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace postlark {

namespace {

// This is the upper bound on the General tab's column. The window's 640 maximum minus the 28-point
// page margins on each side leaves at most 584, so the column reaches this bound before the window
// stops growing.
constexpr int columnMaximum = 520;

// Builds a word-wrapped, caption-size label from plain text. With `secondary` left true the label
// takes the secondary text colour. The exposure notice passes false, so its text is not dimmed.
QLabel* captionParagraph(const QString& text, QWidget* parent, bool secondary = true) {
    auto* label = new QLabel(parent);
    PlainText::setLabelText(label, text);
    label->setFont(TextStyles::font(TextStyles::Style::caption));
    label->setWordWrap(true);
    if (secondary)
        SecondaryText::apply(label);
    return label;
}

/// The quoted-printable row's description keeps its CR LF (92 bytes); the label shows only the
/// line feed, as some fonts draw a box for a carriage return.
const QString decodeQuotedPrintableDescription = QStringLiteral(
    "Removes soft breaks (=\r\n) and hex escape sequences (like =3D) when showing raw MIME content.");

// This is the tooltip of the Generate button, which refreshAPIDerived renames to Regenerate once
// the draft holds a token.
const QString tokenHelp = QStringLiteral("Replace the token. Anything using the old one stops working.");

} // namespace

// Builds the page that the constructor wraps in a scroll area: the Server and HTTP API cards, then
// the preference cards and the reset row, 20 apart in one column. The helpers fill fields_,
// errors_ and the widget members that loadDraftIntoWidgets and refreshPreferences dereference, so
// this must run before either of them.
QWidget* SettingsWindow::buildGeneralTab() {
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(28, 24, 28, 24);
    generalColumn_ = new QWidget(page);
    generalColumn_->setObjectName(QStringLiteral("generalColumn"));
    generalColumn_->setMaximumWidth(columnMaximum);
    // The spacers share what the column, once 520 wide, leaves over, so it stays centred.
    outer->addStretch(1);
    // The heavy weight gives the width to the column rather than the spacers until the column
    // reaches columnMaximum.
    outer->addWidget(generalColumn_, 1000);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout(generalColumn_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);

    auto* server =
        new SettingsSection(QStringLiteral("server.rack"), QStringLiteral("Server"),
                            QStringLiteral("Configure the local SMTP capture server."), generalColumn_);
    buildServerSection(server);
    stack->addWidget(server);
    auto* api = new SettingsSection(
        QStringLiteral("network"), QStringLiteral("HTTP API"),
        QStringLiteral(
            "Serve captured mail over HTTP for integration tests, automated wipes, and coding agents."),
        generalColumn_);
    buildAPISection(api);
    stack->addWidget(api);
    // The preference cards and the reset row are appended to the same stack, after the API card.
    buildPreferenceSections(generalColumn_, stack);
    // When the page is taller than its cards, this trailing stretch takes the extra height and
    // keeps the cards at the top.
    stack->addStretch(1);
    return page;
}

// Creates one of the four commit fields and stores it in fields_ under `which`. That entry is what
// makes isCommitField treat focus leaving the field as a commit. Only a user's edit clears the
// row's error line: setText does not emit textEdited, so when takePortText reverts the text it
// does not erase the error it has just set.
QLineEdit* SettingsWindow::makeField(Field which, const QString& placeholder, const QString& accessibleName) {
    auto* edit = new QLineEdit;
    edit->setFrame(false);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(accessibleName);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    fields_[static_cast<std::size_t>(which)] = edit;
    connect(edit, &QLineEdit::returnPressed, this, &SettingsWindow::commitDraft);
    connect(edit, &QLineEdit::textEdited, this, [this, which] { setFieldError(which, {}); });
    // The pattern limits only the characters and length, so 70000 can still be typed. takePortText
    // then refuses it, restores the draft's port and shows the error line.
    if (which == Field::port || which == Field::apiPort) {
        // Digits only; the commit reads the text and refuses what is not 1 to 65535.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edit));
    }
    return edit;
}

// Builds the red, hidden line under a row and stores it in errors_, where setFieldError shows and
// hides it. Only the port, API port and API bind address rows get one, so the bind address's slot
// stays null.
QLabel* SettingsWindow::makeErrorLine(Field which, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyles::font(TextStyles::Style::caption));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, WindowPalette::systemRed());
    label->setPalette(palette);
    label->hide();
    errors_[static_cast<std::size_t>(which)] = label;
    return label;
}

// Fills the Server card. The bind address writes each keystroke into the draft, while the port
// text is read only at commit by takePortText. Until then draft_.port keeps the last accepted
// value.
void SettingsWindow::buildServerSection(SettingsSection* section) {
    QLineEdit* bind =
        makeField(Field::bindAddress, QStringLiteral("127.0.0.1"), QStringLiteral("Bind Address"));
    bind->setObjectName(QStringLiteral("bindAddressField"));
    // The text goes into the draft untouched; commitDraft trims the blanks around it and writes
    // the trimmed form back into the field.
    connect(bind, &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_.bindAddress = text.toStdString(); });
    section->addWidget(new SettingField(QStringLiteral("Bind Address"),
                                        QStringLiteral("Interface the listener binds to."),
                                        new StyledField(220, bind)));
    section->addDivider();
    QLineEdit* port = makeField(Field::port, QStringLiteral("1025"), QStringLiteral("Port"));
    port->setObjectName(QStringLiteral("portField"));
    section->addWidget(new SettingField(QStringLiteral("Port"), QStringLiteral("Listening port (1–65535)."),
                                        new StyledField(100, port)));
    section->addWidget(makeErrorLine(Field::port, section));
    section->addDivider();
    auto* autoStart =
        new SettingToggle(QStringLiteral("Start server automatically"),
                          QStringLiteral("Launch and begin capturing mail when Postlark opens."));
    autoStart_ = autoStart->toggle();
    autoStart_->setObjectName(QStringLiteral("autoStartSwitch"));
    // Connected to clicked, not toggled, so only a user's click commits. setChecked from
    // loadDraftIntoWidgets emits no clicked signal.
    connect(autoStart_, &QCheckBox::clicked, this, [this](bool checked) {
        draft_.autoStart = checked;
        commitDraft();
    });
    section->addWidget(autoStart);
}

// Fills the HTTP API card in this order: the enable switch, the port and bind address with their
// error lines, an explanation, the exposure warning, the token row and the agent block. Every part
// whose look depends on the draft is only created here; refreshAPIDerived sets its visibility and
// texts.
void SettingsWindow::buildAPISection(SettingsSection* section) {
    apiEnabled_ = new QCheckBox;
    apiEnabled_->setObjectName(QStringLiteral("apiEnabledSwitch"));
    apiEnabled_->setAccessibleName(QStringLiteral("Enable HTTP API"));
    // Turning the API on commits at once. When the bind address is beyond loopback and there is no
    // token, the commit's ensuringToken supplies one.
    connect(apiEnabled_, &QCheckBox::clicked, this, [this](bool checked) {
        draft_.apiEnabled = checked;
        commitDraft();
    });
    section->addWidget(
        new SettingField(QStringLiteral("Enable API"),
                         QStringLiteral("Serve captured mail over HTTP so tests can assert on and "
                                        "clear messages."),
                         apiEnabled_));
    QLineEdit* apiPort = makeField(Field::apiPort, QStringLiteral("8025"), QStringLiteral("API Port"));
    apiPort->setObjectName(QStringLiteral("apiPortField"));
    section->addWidget(new SettingField(QStringLiteral("API Port"),
                                        QStringLiteral("Listening port for the HTTP API (1–65535)."),
                                        new StyledField(100, apiPort)));
    section->addWidget(makeErrorLine(Field::apiPort, section));
    QLineEdit* apiBind =
        makeField(Field::apiBindAddress, QStringLiteral("127.0.0.1"), QStringLiteral("API Bind Address"));
    apiBind->setObjectName(QStringLiteral("apiBindAddressField"));
    // Each keystroke refreshes the derived parts, so the token description, the Clear button and
    // the agent block follow the typed address before any commit.
    connect(apiBind, &QLineEdit::textEdited, this, [this](const QString& text) {
        draft_.apiBindAddress = text.toStdString();
        refreshAPIDerived();
    });
    section->addWidget(
        new SettingField(QStringLiteral("API Bind Address"),
                         QStringLiteral("Interface the API binds to. Separate from the SMTP bind "
                                        "address, because this one can read and delete captured mail."),
                         new StyledField(220, apiBind)));
    section->addWidget(makeErrorLine(Field::apiBindAddress, section));

    section->addWidget(captionParagraph(
        QStringLiteral(
            "Leave this at 127.0.0.1 and only this computer can reach the API. Widen it — 0.0.0.0, say — "
            "and anything that can route to this port can read every captured message and delete all of "
            "them. Agents running in Docker or a devcontainer need it widened, because "
            "host.docker.internal resolves to the host's real interface rather than its loopback."),
        section));

    // The warning's visibility is set only by refreshAPIDerived. Its accessible name repeats the
    // text, so a screen reader reads the panel as one message.
    auto* notice = RoundedPanel::warning(section);
    notice->setObjectName(QStringLiteral("exposureNotice"));
    const QString noticeText =
        QStringLiteral("The API is reachable from outside this computer. Every request needs "
                       "the access token below, and Postlark won't start the API without one.");
    notice->setAccessibleName(noticeText);
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(12, 12, 12, 12);
    noticeRow->setSpacing(10);
    noticeRow->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 14,
                                         WindowPalette::systemOrange(), notice),
                         0, Qt::AlignTop);
    noticeRow->addWidget(captionParagraph(noticeText, notice, false), 1);
    exposureNotice_ = notice;
    section->addWidget(notice);
    section->addDivider();

    auto* tokenField = new QWidget;
    auto* tokenStack = new QVBoxLayout(tokenField);
    tokenStack->setContentsMargins(0, 0, 0, 0);
    tokenStack->setSpacing(8);
    // Whole, wrapped where it must be: a token cut in the middle cannot be checked against a copy.
    tokenDisplay_ = new WholeWordsText;
    tokenDisplay_->setObjectName(QStringLiteral("tokenDisplay"));
    // A monospaced font at the caption's pixel size gives each character of the token the same
    // width.
    tokenDisplay_->setFont(TextStyles::monospacedFont(TextStyles::pixelSize(TextStyles::Style::caption)));
    tokenDisplay_->setAccessibleDescription(QStringLiteral("API access token"));
    tokenStack->addWidget(new StyledField(300, tokenDisplay_));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    tokenGenerate_ = SettingsLinkButton::make(QStringLiteral("Generate"), tokenField);
    tokenGenerate_->setObjectName(QStringLiteral("tokenGenerate"));
    PlainText::setToolTip(tokenGenerate_, tokenHelp);
    connect(tokenGenerate_, &QPushButton::clicked, this, &SettingsWindow::onTokenGenerate);
    tokenCopy_ = SettingsLinkButton::make(QStringLiteral("Copy"), tokenField);
    tokenCopy_->setObjectName(QStringLiteral("tokenCopy"));
    tokenCopy_->setAccessibleName(QStringLiteral("Copy token"));
    connect(tokenCopy_, &QPushButton::clicked, this,
            [this] { copyToPasteboard(draft_.apiToken.value_or(std::string()), true); });
    tokenClear_ = SettingsLinkButton::make(QStringLiteral("Clear"), tokenField);
    tokenClear_->setObjectName(QStringLiteral("tokenClear"));
    tokenClear_->setAccessibleName(QStringLiteral("Clear token"));
    connect(tokenClear_, &QPushButton::clicked, this, &SettingsWindow::onTokenClear);
    actions->addWidget(tokenGenerate_);
    actions->addWidget(tokenCopy_);
    actions->addWidget(tokenClear_);
    // Shown only when they apply; hidden, a screen reader must not press them either.
    DisabledWhileHidden::apply(tokenCopy_);
    DisabledWhileHidden::apply(tokenClear_);
    actions->addStretch(1);
    tokenStack->addLayout(actions);
    // The description follows the loopback test (`refreshAPIDerived`).
    tokenRow_ = new SettingField(QStringLiteral("Access Token"), QString(), tokenField);
    section->addWidget(tokenRow_);
    section->addDivider();

    // Copies from the agent block go through copyToPasteboard, which clears the clipboard first.
    // Each copy carries its own secret flag. refreshAPIDerived hands the block every new draft
    // through showDraft.
    agent_ = new ConnectAnAgentBlock(
        [this](const std::string& text, bool secret) { copyToPasteboard(text, secret); }, section);
    section->addWidget(agent_);
}

// Builds the Notifications, Viewer and Install Location cards and the reset row. These rows have
// no draft and write to the model or the user defaults the moment they change. Because toggled
// also fires on setChecked, refreshPreferences must block their signals while it loads them, or
// loading would write the values back.
void SettingsWindow::buildPreferenceSections(QWidget* column, QVBoxLayout* stack) {
    auto* notifications =
        new SettingsSection(QStringLiteral("bell.and.waveform"), QStringLiteral("Notifications"),
                            QStringLiteral("Choose how Postlark alerts you when new mail arrives."), column);
    auto* sound =
        new SettingToggle(QStringLiteral("Play sound for new mail"),
                          QStringLiteral("Use the built-in chime when a captured message is detected."));
    playSound_ = sound->toggle();
    playSound_->setObjectName(QStringLiteral("soundSwitch"));
    connect(playSound_, &QCheckBox::toggled, this,
            [this](bool checked) { services_.model.setPlaySoundOnNewMail(checked); });
    notifications->addWidget(sound);
    stack->addWidget(notifications);

    auto* viewer =
        new SettingsSection(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Viewer"),
                            QStringLiteral("Control how message payloads are rendered in Postlark."), column);
    QString shownDescription = decodeQuotedPrintableDescription;
    shownDescription.remove(QLatin1Char('\r'));
    auto* decode = new SettingToggle(QStringLiteral("Decode quoted-printable in raw view"), shownDescription);
    decodeQuotedPrintable_ = decode->toggle();
    decodeQuotedPrintable_->setObjectName(QStringLiteral("decodeSwitch"));
    connect(decodeQuotedPrintable_, &QCheckBox::toggled, this,
            [this](bool checked) { services_.model.setDecodeQuotedPrintableInRaw(checked); });
    viewer->addWidget(decode);
    viewer->addDivider();
    auto* links = new SettingPicker(QStringLiteral("Open links in"),
                                    QStringLiteral("Where to open links when clicked inside an HTML email."));
    linkOpenBehavior_ = links->picker();
    linkOpenBehavior_->setObjectName(QStringLiteral("linkPicker"));
    // Each item's data holds the enum as an int. Both the handler below and refreshPreferences go
    // by that data, not by the item's position.
    linkOpenBehavior_->addItem(QStringLiteral("Default Browser"),
                               static_cast<int>(LinkOpenBehavior::defaultBrowser));
    linkOpenBehavior_->addItem(QStringLiteral("In-App Browser"),
                               static_cast<int>(LinkOpenBehavior::inAppBrowser));
    // activated fires only on a user's choice, never on setCurrentIndex, so loading the preference
    // does not write it back.
    connect(linkOpenBehavior_, &QComboBox::activated, this, [this](int index) {
        services_.model.setLinkOpenBehavior(
            static_cast<LinkOpenBehavior>(linkOpenBehavior_->itemData(index).toInt()));
    });
    viewer->addWidget(links);
    stack->addWidget(viewer);

    // On Linux the package manager brings updates, so where the program runs from never blocks one:
    // the texts speak of what the location does change, the launcher finding it.
    auto* install = new SettingsSection(
        QStringLiteral("arrow.down.app"), QStringLiteral("Install Location"),
        QStringLiteral("Run from a mounted disk image or straight out of Downloads, Postlark can be "
                       "somewhere else on every launch - the launcher loses track of it. A downloaded "
                       "copy belongs in ~/Applications."),
        column);
    auto* reminder =
        new SettingToggle(QStringLiteral("Remind me when Postlark isn't in ~/Applications"),
                          QStringLiteral("Offers to move Postlark to ~/Applications, once per launch, where "
                                         "the launcher keeps finding it."));
    installReminder_ = reminder->toggle();
    installReminder_->setObjectName(QStringLiteral("reminderSwitch"));
    // The switch is the inverse of the stored key. Unchecking it writes true under the suppress
    // key, and checking it writes false.
    connect(installReminder_, &QCheckBox::toggled, this, [this](bool checked) {
        services_.defaults.setBoolean(MainWindow::suppressInstallLocationNoticeKey, !checked);
    });
    install->addWidget(reminder);
    stack->addWidget(install);

    auto* resetRow = new QHBoxLayout;
    // The stretch pushes the reset button to the right edge of the column.
    resetRow->addStretch(1);
    auto* reset = new QPushButton(column);
    reset->setObjectName(QStringLiteral("resetButton"));
    PlainText::setButtonText(reset, QStringLiteral("Reset to Defaults"));
    // The icon is drawn in system red, with the palette's disabled button-text colour for the
    // disabled state.
    reset->setIcon(SymbolIcon::icon(QStringLiteral("arrow.counterclockwise"), WindowPalette::systemRed(),
                                    palette().color(QPalette::Disabled, QPalette::ButtonText)));
    PlainText::setToolTip(reset, QStringLiteral("Reset all settings to their default values"));
    connect(reset, &QPushButton::clicked, this, &SettingsWindow::resetToDefaults);
    resetRow->addWidget(reset);
    stack->addLayout(resetRow);
}

// The six blockers live until the function returns, so every setText and setChecked below runs
// with those widgets' signals off. refreshAPIDerived then rebuilds the warning, the token row and
// the agent block from the same draft.
void SettingsWindow::loadDraftIntoWidgets() {
    const std::array<QSignalBlocker, 6> quiet{QSignalBlocker(field(Field::bindAddress)),
                                              QSignalBlocker(field(Field::port)),
                                              QSignalBlocker(field(Field::apiPort)),
                                              QSignalBlocker(field(Field::apiBindAddress)),
                                              QSignalBlocker(autoStart_),
                                              QSignalBlocker(apiEnabled_)};
    field(Field::bindAddress)->setText(qStringFromUTF8(draft_.bindAddress));
    // takePortText compares the field with QString::number of the draft port, the same formatting
    // used here. A port field the user never touched therefore reads as unchanged at commit. For
    // example, 1025 is shown as "1025" and matches.
    field(Field::port)->setText(QString::number(draft_.port));
    field(Field::apiPort)->setText(QString::number(draft_.apiPort));
    field(Field::apiBindAddress)->setText(qStringFromUTF8(draft_.apiBindAddress));
    autoStart_->setChecked(draft_.autoStart);
    apiEnabled_->setChecked(draft_.apiEnabled);
    refreshAPIDerived();
}

void SettingsWindow::refreshAPIDerived() {
    // Unlike the warning, the loopback test uses the typed address even when the commit would
    // refuse it.
    const bool loopback = APIAccessPolicy::isLoopbackHost(draft_.apiBindAddress);
    const bool hasToken = draft_.apiToken.has_value();
    // The warning is about where the API will listen: a draft the commit refuses changes nothing,
    // so while one shows, the address in force decides.
    const std::string& listening = SettingsDraft::acceptsAPIBindAddress(draft_.apiBindAddress)
                                       ? draft_.apiBindAddress
                                       : services_.model.configuration().apiBindAddress;
    exposureNotice_->setVisible(!APIAccessPolicy::isLoopbackHost(listening));
    PlainText::setLabelText(
        tokenRow_->descriptionLabel(),
        loopback ? QStringLiteral("Optional on 127.0.0.1. Set one and every request has to carry it.")
                 : QStringLiteral("Required. Send it as a Bearer token, or as the password in "
                                  "HTTP Basic auth."));
    tokenDisplay_->setValue(hasToken ? qStringFromUTF8(*draft_.apiToken)
                                     : QStringLiteral("No token — requests are not authenticated"));
    // The placeholder sentence is drawn in the secondary colour, and a real token in the window's
    // text colour.
    tokenDisplay_->setTextColour(hasToken ? this->palette().color(QPalette::WindowText)
                                          : WindowPalette::secondaryLabel(this->palette()));
    PlainText::setButtonText(tokenGenerate_,
                             hasToken ? QStringLiteral("Regenerate") : QStringLiteral("Generate"));
    tokenGenerate_->setAccessibleName(hasToken ? QStringLiteral("Regenerate token")
                                               : QStringLiteral("Generate token"));
    tokenCopy_->setVisible(hasToken);
    // Clear appears only on loopback, where a token is optional; beyond loopback the commit's
    // ensuringToken would add one again.
    tokenClear_->setVisible(hasToken && loopback);
    agent_->showDraft(draft_);
}

// Reads the three model preferences and the reminder from the user defaults. It runs at
// construction, on each programmatic show, on reactivation and on preferencesChanged. The blockers
// keep the toggled and activated handlers from writing the values back.
void SettingsWindow::refreshPreferences() {
    const std::array<QSignalBlocker, 4> quiet{
        QSignalBlocker(playSound_), QSignalBlocker(decodeQuotedPrintable_), QSignalBlocker(linkOpenBehavior_),
        QSignalBlocker(installReminder_)};
    playSound_->setChecked(services_.model.playSoundOnNewMail());
    decodeQuotedPrintable_->setChecked(services_.model.decodeQuotedPrintableInRaw());
    // A value with no matching item gives -1, which leaves the picker with nothing selected.
    linkOpenBehavior_->setCurrentIndex(
        linkOpenBehavior_->findData(static_cast<int>(services_.model.linkOpenBehavior())));
    installReminder_->setChecked(
        !services_.defaults.boolean(MainWindow::suppressInstallLocationNoticeKey).value_or(false));
}

// Empty text hides the line and any other text shows it. Fields without an error line, so far only
// the bind address, are skipped through the null check.
void SettingsWindow::setFieldError(Field which, const QString& text) {
    QLabel* label = fieldError(which);
    if (!label)
        return;
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

void SettingsWindow::clearFieldErrors() {
    // Clears all four fields, including the bind address, which setFieldError skips because it has
    // no error line.
    for (Field which : {Field::bindAddress, Field::port, Field::apiPort, Field::apiBindAddress})
        setFieldError(which, {});
}

} // namespace postlark
