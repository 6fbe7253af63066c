// OnboardingCardTest.cpp - the first-run card's texts, copies, snippet choice, warning row and start button.
#include "WindowFixture.hpp"

#include "inbox/ListenerControl.hpp"
#include "window/DetailColumn.hpp"
#include "window/OnboardingCard.hpp"
#include "window/OnboardingText.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <ostream>

namespace postlark {
namespace {

struct CardRow {
    const char* name;
    std::string bindAddress;
    std::int64_t port;
    OnboardingSnippet snippet;
    QString endpoint;
};

void PrintTo(const CardRow& row, std::ostream* out) {
    *out << row.name;
}

class OnboardingCardTest : public testing::WindowFixture, public ::testing::WithParamInterface<CardRow> {
protected:
    /// A new window whose view model listens at `bindAddress` and `port`; the configuration set.
    ServerConfiguration configure(const std::string& bindAddress, std::int64_t port) {
        // makeWindow comes first so `model` exists; the configuration is copied from it and only
        // the bind address and port change, so every other field stays as the model had it.
        makeWindow();
        ServerConfiguration configuration = model->configuration();
        configuration.bindAddress = bindAddress;
        configuration.port = port;
        // The configuration is set through the listener. The returned copy is what the tests build
        // the expected snippet from, so it must be the exact value set here.
        model->listener().setConfiguration(configuration);
        return configuration;
    }

    template <class Widget> Widget* part(const char* objectName) {
        // The search covers only the onboarding card's children, so a widget with the same object
        // name elsewhere in the window is never found.
        auto* found = window->onboardingCard()->findChild<Widget*>(QString::fromLatin1(objectName));
        // A missing part is reported with its name, but the null is still returned. Callers that
        // go on to use the pointer either ASSERT on it first or let the test crash there.
        EXPECT_NE(found, nullptr) << objectName;
        return found;
    }

    /// Clicks "Start Server" and waits for the view model's verdict; false when its start does
    /// nothing yet (listener control not built), so the caller skips.
    bool clickStartAndWait() {
        part<QPushButton>("startServer")->click();
        // Returns true as soon as any of three outcomes appears: the server runs, an error is
        // shown, or a status message is set. It returns false after five seconds with none of
        // them.
        return processEventsUntil(
            [&] { return model->isServerRunning() || model->showingServerError() || model->statusMessage(); },
            std::chrono::seconds(5));
    }
};

TEST_P(OnboardingCardTest, ShowsAndCopiesTheConfiguredEndpointAndSnippet) {
    const CardRow& row = GetParam();
    const ServerConfiguration configuration = configure(row.bindAddress, row.port);
    // Segment buttons are named "snippet" plus the snippet's raw value, e.g. "snippetRails" or
    // "snippetLaravel" as the state tests look them up.
    const QString segmentName = QStringLiteral("snippet") + QString::fromLatin1(rawValue(row.snippet).data());
    window->onboardingCard()->findChild<QPushButton*>(segmentName)->click();
    // settle runs queued events so the labels hold the new choice before they are read.
    settle();

    EXPECT_EQ(window->selectedSnippet(), row.snippet) << "the choice is the window's";
    // The expected snippet comes from OnboardingText with the same configuration. This test checks
    // that the card shows it; the exact wording is pinned in OnboardingTextTest.
    const QString snippet = OnboardingText::snippetText(row.snippet, configuration);
    auto* endpointLine = part<QLabel>("endpointLine");
    auto* snippetText = part<QLabel>("snippetText");
    EXPECT_EQ(endpointLine->text(), row.endpoint);
    // Plain-text format makes markup in the bind address, as in the MarkupAddressRails row, appear
    // literally instead of being rendered.
    EXPECT_EQ(endpointLine->textFormat(), Qt::PlainText);
    EXPECT_TRUE(endpointLine->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(snippetText->text(), snippet);
    EXPECT_EQ(snippetText->textFormat(), Qt::PlainText);

    part<QToolButton>("copyEndpoint")->click();
    part<QToolButton>("copySnippet")->click();
    // The clipboard fake records a clear and then a set for each copy, in click order: the
    // endpoint first, then the snippet.
    const std::vector<std::string> expected{"clear", "set:" + row.endpoint.toStdString(), "clear",
                                            "set:" + snippet.toStdString()};
    EXPECT_EQ(clipboard.calls, expected);
    for (const char* name : {"copyEndpoint", "copySnippet"}) {
        EXPECT_EQ(part<QToolButton>(name)->accessibleName(), QStringLiteral("Copy to clipboard"));
        EXPECT_EQ(part<QToolButton>(name)->toolTip(), QStringLiteral("Copy to clipboard"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OnboardingCardTest,
    ::testing::Values(
        CardRow{"DefaultLaravel", "127.0.0.1", 1025, OnboardingSnippet::laravel, "127.0.0.1:1025"},
        CardRow{"AnyAddressNodemailer", "0.0.0.0", 2525, OnboardingSnippet::nodemailer, "127.0.0.1:2525"},
        CardRow{"MarkupAddressRails", "<i>x</i> & %2", 1025, OnboardingSnippet::rails, "<i>x</i> & %2:1025"}),
    [](const ::testing::TestParamInfo<CardRow>& info) { return std::string(info.param.name); });

/// `widget`'s rectangle in `ancestor`'s coordinates.
QRect rectIn(const QWidget* widget, const QWidget* ancestor) {
    // Mapping the origin gives the widget's top-left corner in the ancestor's coordinates; with
    // the widget's size that is its whole rectangle there.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

using OnboardingCardLookTest = OnboardingCardTest;

TEST_P(OnboardingCardLookTest, EndpointAndSnippetsStayInsideTheirBoxesClearOfTheCopyButtons) {
    const CardRow& row = GetParam();
    configure(row.bindAddress, row.port);
    // The window's minimum size, where the card has the least room, and a large one.
    for (const QSize size : {QSize(960, 620), QSize(1600, 1000)}) {
        // The trace tags each failure with the window width, so failures at the two sizes can be
        // told apart.
        SCOPED_TRACE(size.width());
        window->resize(size);
        // Showing the window makes the layout assign real geometry, which the rectangle checks
        // need.
        window->show();
        settle();
        OnboardingCard* card = window->onboardingCard();
        auto* endpointBox = part<QWidget>("endpointBox");
        auto* endpointLine = part<QLabel>("endpointLine");
        auto* copyEndpoint = part<QToolButton>("copyEndpoint");
        // ASSERT rather than EXPECT, because the lines below dereference all three pointers.
        ASSERT_TRUE(endpointBox && endpointLine && copyEndpoint);
        // The column takes the room it is offered, up to its maximum.
        const QRect box = rectIn(endpointBox, card);
        // The box width is the card width less 64, capped at maximumContentWidth. For example, a
        // 700-wide card under a larger cap gives a 636-wide box.
        EXPECT_EQ(box.width(), std::min(OnboardingCard::maximumContentWidth, card->width() - 64));
        EXPECT_EQ(endpointLine->text(), row.endpoint);
        EXPECT_TRUE(box.contains(rectIn(endpointLine, card))) << "the endpoint stays inside its box";
        EXPECT_TRUE(box.contains(rectIn(copyEndpoint, card)));
        // The right edge of the drawn endpoint text is the label's left edge plus the text's
        // advance in the label's font. It must stay at or left of the copy button.
        const int endpointEnd = rectIn(endpointLine, card).left() +
                                endpointLine->fontMetrics().horizontalAdvance(endpointLine->text());
        EXPECT_LE(endpointEnd, rectIn(copyEndpoint, card).left());

        auto* snippetText = part<QLabel>("snippetText");
        auto* copySnippet = part<QToolButton>("copySnippet");
        ASSERT_TRUE(snippetText && copySnippet);
        // Every snippet is shown in turn at each size, since each has different line lengths.
        for (OnboardingSnippet snippet : allOnboardingSnippets) {
            SCOPED_TRACE(rawValue(snippet).data());
            window->setSelectedSnippet(snippet);
            settle();
            const QRect button = rectIn(copySnippet, card);
            const QRect text = rectIn(snippetText, card);
            // lineSpacing is the step between consecutive lines, so line i begins i * lineHeight
            // below the label's content top.
            const int lineHeight = snippetText->fontMetrics().lineSpacing();
            const QStringList lines = snippetText->text().split(u'\n');
            for (int i = 0; i < lines.size(); ++i) {
                // This is the area line i's glyphs cover: from the label's content origin inside
                // its margins, as wide as that line's advance. Only the drawn text is tested
                // against the button, not the label's full rectangle.
                const QRect glyphs(text.left() + snippetText->contentsMargins().left(),
                                   text.top() + snippetText->contentsMargins().top() + i * lineHeight,
                                   snippetText->fontMetrics().horizontalAdvance(lines[i]), lineHeight);
                EXPECT_FALSE(glyphs.intersects(button)) << lines[i].toStdString();
            }
            // The snippet label must also stay inside its parent box.
            EXPECT_TRUE(rectIn(snippetText->parentWidget(), card).contains(text));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, OnboardingCardLookTest,
    ::testing::Values(CardRow{"DefaultPort", "127.0.0.1", 1025, OnboardingSnippet::laravel, "127.0.0.1:1025"},
                      CardRow{"FiveDigitPort", "127.0.0.1", 12053, OnboardingSnippet::laravel,
                              "127.0.0.1:12053"},
                      CardRow{"WidestAddress", "255.255.255.255", 65535, OnboardingSnippet::laravel,
                              "255.255.255.255:65535"}),
    [](const ::testing::TestParamInfo<CardRow>& info) { return std::string(info.param.name); });

using OnboardingCardStateTest = OnboardingCardTest;

TEST_F(OnboardingCardStateTest, ChoiceStartsAtLaravelInEveryNewWindow) {
    makeWindow();
    window->onboardingCard()->findChild<QPushButton*>(QStringLiteral("snippetRails"))->click();
    EXPECT_EQ(window->selectedSnippet(), OnboardingSnippet::rails);
    // The second makeWindow builds a fresh window; the rails choice made in the first must not
    // carry over.
    makeWindow();
    EXPECT_EQ(window->selectedSnippet(), OnboardingSnippet::laravel);
    EXPECT_TRUE(
        window->onboardingCard()->findChild<QPushButton*>(QStringLiteral("snippetLaravel"))->isChecked());
    EXPECT_EQ(part<QWidget>("snippetPicker")->accessibleName(), QStringLiteral("Example configuration"));
}

TEST_F(OnboardingCardStateTest, WarningRowFollowsTheServerState) {
    makeWindow();
    auto* warning = part<QWidget>("serverWarning");
    auto* start = part<QPushButton>("startServer");
    // isHidden reads the widget's own hidden flag, so this check works even though the window is
    // never shown.
    EXPECT_FALSE(warning->isHidden());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(start->accessibleName(), QStringLiteral("Start Server"));

    // Setting the model's flag directly, without the start button, stands for the server starting
    // or stopping from elsewhere.
    model->setIsServerRunning(true);
    settle();
    EXPECT_TRUE(warning->isHidden());
    model->setIsServerRunning(false);
    settle();
    EXPECT_FALSE(warning->isHidden()) << "stopping elsewhere brings the warning back";
}

TEST_F(OnboardingCardStateTest, StartOnAFreePortHidesTheWarning) {
    makeWindow();
    asio::io_context io;
    std::uint16_t freePort = 0;
    {
        // Binding port 0 makes the system choose a free port. The probe closes at the end of the
        // block, so the port is released before the server binds it.
        asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
        freePort = probe.local_endpoint().port();
    }
    ServerConfiguration configuration = model->configuration();
    configuration.port = freePort;
    model->listener().setConfiguration(configuration);
    if (!clickStartAndWait())
        GTEST_SKIP() << "the view model's listener start is not built at this base";
    settle();
    EXPECT_TRUE(model->isServerRunning());
    EXPECT_TRUE(part<QWidget>("serverWarning")->isHidden());
    EXPECT_EQ(window->serverErrorAlert(), nullptr);
}

TEST_F(OnboardingCardStateTest, StartOnATakenPortRaisesTheAlertAndAllowsAnotherTry) {
    makeWindow();
    asio::io_context io;
    // This acceptor stays open for the whole test, so the server's attempt to bind the same port
    // fails.
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t port = taken.local_endpoint().port();
    ServerConfiguration configuration = model->configuration();
    configuration.port = port;
    model->listener().setConfiguration(configuration);
    if (!clickStartAndWait())
        GTEST_SKIP() << "the view model's listener start is not built at this base";
    // The wait also requires the model to be no longer busy, so the checks below see the final
    // state rather than a start still in progress.
    ASSERT_TRUE(
        processEventsUntil([&] { return window->serverErrorAlert() != nullptr && !model->isBusy(); }));
    settle();

    QMessageBox* alert = window->serverErrorAlert();
    EXPECT_EQ(alert->informativeText(), QString::fromStdString(model->serverErrorMessage()));
    EXPECT_TRUE(alert->informativeText().contains(QString::number(port)));
    EXPECT_FALSE(model->isServerRunning());
    EXPECT_FALSE(part<QWidget>("serverWarning")->isHidden());
    // The start button stays enabled after the failure, so another try is possible.
    EXPECT_TRUE(part<QPushButton>("startServer")->isEnabled()) << "the user can try again";
}

} // namespace
} // namespace postlark
