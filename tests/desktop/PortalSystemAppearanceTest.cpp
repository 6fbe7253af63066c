// PortalSystemAppearanceTest.cpp - reading the portal's colour-scheme answers; no portal is light.
#include "desktop/PortalSystemAppearance.hpp"

#include "desktop/FakeSettingsPortal.hpp"
#include "desktop/PrivateSessionBus.hpp"
#include "support/ProcessEventsUntil.hpp"

#include <QDBusVariant>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace postlark {
namespace {

using testing::processEventsUntil;

QVariant wrapped(const QVariant& value, int times) {
    QVariant out = value;
    for (int i = 0; i < times; ++i)
        out = QVariant::fromValue(QDBusVariant(out));
    return out;
}

TEST(PortalSystemAppearance, ColourSchemeValues) {
    struct Row {
        const char* name;
        QVariant value;
        bool dark;
    };
    const Row rows[] = {
        {"Read answer, dark", wrapped(QVariant::fromValue(1u), 2), true},
        {"signal value, dark", wrapped(QVariant::fromValue(1u), 1), true},
        {"bare dark", QVariant::fromValue(1u), true},
        {"no preference", wrapped(QVariant::fromValue(0u), 2), false},
        {"prefers light", wrapped(QVariant::fromValue(2u), 2), false},
        {"unknown number", wrapped(QVariant::fromValue(7u), 2), false},
        {"signed one is not the portal's type", wrapped(QVariant::fromValue(1), 2), false},
        {"text", wrapped(QVariant(QStringLiteral("dark")), 2), false},
        {"three wrappings", wrapped(QVariant::fromValue(1u), 3), false},
        {"empty", QVariant(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PortalSystemAppearance::colourSchemeIsDark(row.value), row.dark);
    }
}

TEST(PortalSystemAppearance, NoBusReadsLightAndNeverCallsTheHandler) {
    QDBusConnection none(QStringLiteral("postlark-no-such-bus"));
    PortalSystemAppearance appearance(none);
    bool called = false;
    appearance.addChangeHandler([&] { called = true; });
    EXPECT_FALSE(appearance.isDark());
    EXPECT_FALSE(called);
}

/// Reads dark from a fake portal, then follows the changes it announces; says on stderr what failed.
bool followsThePortal() {
    testing::PrivateSessionBus bus;
    testing::FakeSettingsPortal portal(bus.connect(), 1);
    PortalSystemAppearance appearance(bus.connect());
    int changes = 0;
    appearance.addChangeHandler([&] { ++changes; });
    if (!processEventsUntil([&] { return appearance.isDark(); })) {
        std::fprintf(stderr, "the dark answer never arrived\n");
        return false;
    }
    for (uint scheme : {0u, 1u, 2u}) {
        portal.change(scheme);
        if (!processEventsUntil([&] { return appearance.isDark() == (scheme == 1); })) {
            std::fprintf(stderr, "the change to %u never arrived\n", scheme);
            return false;
        }
    }
    return changes == 4; // dark, light, dark, light
}

TEST(PortalSystemAppearance, FollowsThePortalsAnswerAndEveryChangeItAnnounces) {
    // In a process of its own, where no D-Bus type has been used yet, as when the window starts:
    // the signal's connection once depended on an earlier use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(followsThePortal() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(followsThePortal()) << "and in this process";
}

} // namespace
} // namespace postlark
