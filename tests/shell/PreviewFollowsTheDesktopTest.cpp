// PreviewFollowsTheDesktopTest.cpp - the "Auto" preview follows the colour-scheme portal while it runs.
#include "inbox/InboxFixture.hpp"

#include "desktop/FakeSettingsPortal.hpp"
#include "desktop/PortalSystemAppearance.hpp"
#include "desktop/PrivateSessionBus.hpp"
#include "viewer/html/HTMLContentView.hpp"
#include "viewer/detail/MessageDetailView.hpp"
#include "viewer/html/PreviewCard.hpp"

#include <memory>

namespace postlark {
namespace {

// Fixture for HTML previews in the automatic content theme, driven by a fake settings portal on a
// private session bus.
class PreviewFollowsTheDesktop : public testing::InboxFixture {
protected:
    static MessagePtr htmlMessage(const std::string& subject, double receivedAt) {
        // The HTML body is the subject wrapped in a paragraph, so each message gives the preview
        // real HTML to render.
        return record("INBOX", subject, receivedAt, false, {},
                      [](EmailMessage& m) { m.htmlBody = "<p>" + m.subject + "</p>"; });
    }

    /// A main window's detail column, as the application makes one for each.
    std::unique_ptr<MessageDetailView> detailView(PortalSystemAppearance& appearance) {
        // Each view is given the same appearance object, as two main windows of the application
        // would be.
        auto view = std::make_unique<MessageDetailView>(*model, defaults);
        view->setSystemAppearance(&appearance);
        view->resize(700, 500);
        // MessageDetailView's own show takes a message and hides QWidget::show, so the base-class
        // show is named to put the widget on screen.
        view->QScrollArea::show();
        return view;
    }

    static bool cardIsDark(const MessageDetailView& view) {
        return view.findChild<HTMLContentView*>()->card()->isDark();
    }
};

TEST_F(PreviewFollowsTheDesktop, AChangeReachesEveryShownPreviewAtOnceAndLaterMessages) {
    makeModel();
    ASSERT_EQ(model->contentTheme(), EmailContentTheme::automatic);
    testing::PrivateSessionBus bus;
    // The portal starts at 1, which the first assertion shows gives dark cards; the appearance
    // reads it over its own bus connection.
    testing::FakeSettingsPortal portal(bus.connect(), 1);
    PortalSystemAppearance appearance(bus.connect());
    // Two main windows, each with its preview.
    std::unique_ptr<MessageDetailView> first = detailView(appearance);
    std::unique_ptr<MessageDetailView> second = detailView(appearance);
    first->show(htmlMessage("one", 1000));
    second->show(htmlMessage("two", 2000));
    ASSERT_TRUE(processEventsUntil([&] { return cardIsDark(*first) && cardIsDark(*second); }))
        << "the portal's dark answer";

    portal.change(0);
    EXPECT_TRUE(processEventsUntil([&] { return !cardIsDark(*first) && !cardIsDark(*second); }));
    first->show(htmlMessage("three", 3000));
    // No waiting here: a message shown after the change is already light.
    EXPECT_FALSE(cardIsDark(*first)) << "a message selected afterwards";

    portal.change(1);
    EXPECT_TRUE(processEventsUntil([&] { return cardIsDark(*first) && cardIsDark(*second); }));
    // A closed window's preview is gone; the others still follow.
    second.reset();
    portal.change(2);
    // Like 0, the value 2 gives a light card.
    EXPECT_TRUE(processEventsUntil([&] { return !cardIsDark(*first); }));
}

} // namespace
} // namespace postlark
