// PortalSystemAppearanceTest.cpp - reading the portal's colour-scheme answers; no portal is light.
#include "desktop/PortalSystemAppearance.hpp"

#include <QDBusVariant>
#include <gtest/gtest.h>

namespace postlark {
namespace {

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
    appearance.setChangeHandler([&] { called = true; });
    EXPECT_FALSE(appearance.isDark());
    EXPECT_FALSE(called);
}

} // namespace
} // namespace postlark
