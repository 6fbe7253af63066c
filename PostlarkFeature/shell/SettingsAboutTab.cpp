// SettingsAboutTab.cpp - the About tab: the program, its version, the update check, links, copyright.
#include "shell/SettingsAboutTab.hpp"

#include "TamberChangelog/LinkGate.hpp"
#include "TamberChangelog/MakerEndpoints.hpp"
#include "platform/AppVersion.hpp"
#include "shell/ApplicationIcon.hpp"
#include "shell/SettingsSection.hpp"
#include "shell/UpdateCheckBridge.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/QStringFromUTF8.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/TextStyles.hpp"

#include <QDate>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace postlark {

namespace {

// Read from the compile-time POSTLARK_BUILD_NUMBER macro. Without it the result is nullopt, which
// versionLine shows as an em dash.
std::optional<std::string_view> buildNumber() {
#ifdef POSTLARK_BUILD_NUMBER
    return std::string_view(POSTLARK_BUILD_NUMBER);
#else
    return std::nullopt;
#endif
}

std::optional<std::string_view> buildCopyright() {
#ifdef POSTLARK_COPYRIGHT
    return std::string_view(POSTLARK_COPYRIGHT);
#else
    return std::nullopt;
#endif
}

// Both the URL and the visible text are HTML-escaped before going into the anchor. Qt is told not
// to open links itself; linkActivated hands the address to LinkGate::open instead.
QLabel* linkLabel(const QString& text, const QString& path, QWidget* parent) {
    const QUrl url = tamber::MakerEndpoints::sitePage(path);
    // Our own fixed texts and addresses, so rich text is safe here; clicks go through the gate.
    auto* label = new QLabel(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString().toHtmlEscaped(), text.toHtmlEscaped()),
        parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    // The keyboard flag lets a link be reached with Tab and activated without the mouse.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setAccessibleName(text);
    label->setFont(TextStyles::font(TextStyles::Style::callout));
    // The label is the connection's context, so the handler is disconnected when the label is
    // destroyed.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& href) { tamber::LinkGate::open(QUrl(href)); });
    return label;
}

} // namespace

// Each part is chosen on its own. ("1.2", nullopt) gives "Version 1.2 (—)", and ("", "7") gives
// "Version  (7)", because an empty string counts as present.
QString SettingsAboutTab::versionLine(std::optional<std::string_view> shortVersion,
                                      std::optional<std::string_view> build) {
    const QString dash = QStringLiteral("—");
    return QStringLiteral("Version ") + (shortVersion ? qStringFromUTF8(*shortVersion) : dash) +
           QStringLiteral(" (") + (build ? qStringFromUTF8(*build) : dash) + QStringLiteral(")");
}

// A present notice wins even when empty. Otherwise the fixed notice has `year` put into its %1
// placeholder.
QString SettingsAboutTab::copyrightLine(std::optional<std::string_view> buildNotice, int year) {
    if (buildNotice)
        return qStringFromUTF8(*buildNotice);
    return QStringLiteral("Copyright © %1 Tarnwright. All rights reserved.").arg(year);
}

SettingsAboutTab::SettingsAboutTab(QWidget* parent) : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(28, 24, 28, 24);
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("aboutColumn"));
    column->setMaximumWidth(520);
    // The spacers share what the column, once 520 wide, leaves over, so it stays centred.
    outer->addStretch(1);
    // A stretch of 1000 against the spacers' 1 gives the column almost all spare width while it is
    // narrower than its 520 maximum.
    outer->addWidget(column, 1000);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 12, 0, 0);
    stack->setSpacing(20);

    auto* identity = new QVBoxLayout;
    identity->setSpacing(10);
    auto* icon = new QLabel(column);
    // The 96 by 96 pixmap and the fixed label size keep the icon from growing with the layout.
    icon->setPixmap(ApplicationIcon::icon().pixmap(96, 96));
    icon->setFixedSize(96, 96);
    // The icon gets no accessible name of its own; the "Postlark" label below it names the
    // program.
    icon->setAccessibleName(QString());
    identity->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = new QLabel(column);
    PlainText::setLabelText(name, QStringLiteral("Postlark"));
    QFont nameFont = TextStyles::font(TextStyles::Style::title2);
    nameFont.setBold(true);
    name->setFont(nameFont);
    identity->addWidget(name, 0, Qt::AlignHCenter);
    version_ = new QLabel(column);
    version_->setObjectName(QStringLiteral("versionLine"));
    PlainText::setLabelText(version_, versionLine(applicationVersion(), buildNumber()));
    version_->setFont(TextStyles::font(TextStyles::Style::callout));
    // Selectable by mouse, so the version text can be copied.
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SecondaryText::apply(version_);
    identity->addWidget(version_, 0, Qt::AlignHCenter);
    identity->addSpacing(4);
    checkForUpdates_ = new QPushButton(column);
    PlainText::setButtonText(checkForUpdates_, QStringLiteral("Check for Updates…"));
    checkForUpdates_->setObjectName(QStringLiteral("checkForUpdates"));
    // The button starts disabled. Going through setCanCheckForUpdates also sets the explanatory
    // tooltip from the moment the tab is built.
    setCanCheckForUpdates(false);
    // The action is copied before it is called. If it replaces checkAction_ while running, the
    // running function is not destroyed under itself. An empty action makes the press do nothing.
    connect(checkForUpdates_, &QPushButton::clicked, this, [this] {
        if (auto action = checkAction_)
            action();
    });
    identity->addWidget(checkForUpdates_, 0, Qt::AlignHCenter);
    stack->addLayout(identity);

    auto* card = new SettingsSection(
        QStringLiteral("info.circle"), QStringLiteral("About"),
        QStringLiteral("A local SMTP inbox for testing the mail your app sends."), column);
    auto* text = new QLabel(card);
    PlainText::setLabelText(
        text, QStringLiteral("Postlark captures every message your app sends over SMTP and keeps "
                             "it on this computer. Nothing is relayed, nothing leaves the machine."));
    text->setFont(TextStyles::font(TextStyles::Style::callout));
    text->setWordWrap(true);
    SecondaryText::apply(text);
    card->addWidget(text);
    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    // The first link shows the maker's domain and leads to the program's page. The trailing
    // stretch keeps all three links packed at the left.
    links->addWidget(linkLabel(tamber::MakerEndpoints::siteDomain(), QStringLiteral("/postlark"), card));
    links->addWidget(linkLabel(QStringLiteral("Release notes"), QStringLiteral("/postlark/changelog"), card));
    links->addWidget(linkLabel(QStringLiteral("Privacy"), QStringLiteral("/privacy"), card));
    links->addStretch(1);
    // The links form a layout, not a widget, so they are added to the card's content layout
    // directly.
    card->contentLayout()->addLayout(links);
    auto* copyright = new QLabel(card);
    copyright->setObjectName(QStringLiteral("copyright"));
    // The year is read once, when the tab is built.
    PlainText::setLabelText(copyright, copyrightLine(buildCopyright(), QDate::currentDate().year()));
    copyright->setFont(TextStyles::font(TextStyles::Style::caption));
    copyright->setWordWrap(true);
    SecondaryText::apply(copyright);
    card->addWidget(copyright);
    stack->addWidget(card);
    // The trailing stretch keeps the identity block and the card at the top as the tab grows
    // taller.
    stack->addStretch(1);
}

// Enabling sets an empty tooltip and description, which clears the note left by an earlier
// disabled state.
void SettingsAboutTab::setCanCheckForUpdates(bool canCheck) {
    checkForUpdates_->setEnabled(canCheck);
    // A greyed-out button says why, to the pointer and to a screen reader.
    const QString why = canCheck ? QString() : UpdateCheckBridge::packageUpdatesNote();
    checkForUpdates_->setToolTip(why);
    checkForUpdates_->setAccessibleDescription(why);
}

// Replacing the action does not change whether the button is enabled; only setCanCheckForUpdates
// does that.
void SettingsAboutTab::setCheckForUpdatesAction(std::function<void()> action) {
    checkAction_ = std::move(action);
}

} // namespace postlark
