// ReleaseDateAndLinkGateTest.cpp - release days in the user's style, and which links may open.
#include "TamberChangelog/LinkGate.hpp"
#include "TamberChangelog/ReleaseDate.hpp"

#include "ScopedTimeZone.hpp"

#include <gtest/gtest.h>

#include <QLocale>

#include <unicode/timezone.h>

namespace {

using tamber::LinkGate;
using tamber::ReleaseDate;

// One row holds a locale name, the day text given to the formatter, and the exact text it must
// show.
struct DateRow {
    const char* locale;
    const char* date;
    const char* shown;
};

void PrintTo(const DateRow& row, std::ostream* out) {
    *out << row.locale << " " << row.date;
}

class ReleaseDateTest : public ::testing::TestWithParam<DateRow> {};

// The zone is set twice: once through the scoped helper and once as the ICU default. ICU keeps its
// own default zone, apart from any other time zone setting.
TEST_P(ReleaseDateTest, FormatsRealDaysAndKeepsEverythingElse) {
    // Havana moves its clocks at midnight, so 2024-03-10 00:00 does not exist there; the day must
    // still show as itself.
    postlark::testing::ScopedTimeZone zone("America/Havana");
    // adoptDefault takes ownership of the created zone, so it is not deleted here.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/Havana"));
    // The current default locale is saved before it is replaced. EXPECT_EQ does not abort the
    // test, so the restore below always runs.
    const QLocale previous;
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
    EXPECT_EQ(ReleaseDate::format(QString::fromUtf8(GetParam().date)), QString::fromUtf8(GetParam().shown));
    QLocale::setDefault(previous);
    // The ICU default goes back to the detected host zone so that later tests do not run in Havana
    // time.
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
}

// Only exact YYYY-MM-DD texts that name a real day get formatted. Slashes, Feb 30, a one-digit
// month, a trailing space, a leading sign and full-width digits all come back unchanged, and an
// empty text stays empty.
INSTANTIATE_TEST_SUITE_P(Days, ReleaseDateTest,
                         ::testing::Values(DateRow{"en_US", "2025-01-31", "Jan 31, 2025"},
                                           DateRow{"en_US", "2024-03-10", "Mar 10, 2024"},
                                           DateRow{"de_DE", "2024-03-10", "10.03.2024"},
                                           DateRow{"de_DE", "2025-12-31", "31.12.2025"},
                                           DateRow{"en_US", "2025/01/31", "2025/01/31"},
                                           DateRow{"en_US", "", ""},
                                           DateRow{"en_US", "2025-02-30", "2025-02-30"},
                                           DateRow{"en_US", "2025-1-31", "2025-1-31"},
                                           DateRow{"en_US", "2025-01-31 ", "2025-01-31 "},
                                           DateRow{"en_US", "+025-01-31", "+025-01-31"},
                                           DateRow{"en_US", "２０２５-01-31", "２０２５-01-31"}));

struct LinkRow {
    const char* url;
    bool openable;
};

void PrintTo(const LinkRow& row, std::ostream* out) {
    *out << row.url;
}

class LinkGateTest : public ::testing::TestWithParam<LinkRow> {};

// The text is parsed into a QUrl first, so the gate judges the parsed URL, not the raw string.
TEST_P(LinkGateTest, OnlyWebAddressesOpen) {
    EXPECT_EQ(LinkGate::isOpenable(QUrl(QString::fromUtf8(GetParam().url))), GetParam().openable);
}

// The scheme check ignores case, since "hTtP" opens. Only http and https pass. Local paths, other
// schemes, relative URLs and the empty URL are refused.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkGateTest,
    ::testing::Values(LinkRow{"https://example.com/x", true}, LinkRow{"http://example.com", true},
                      LinkRow{"HTTPS://EXAMPLE.COM", true}, LinkRow{"hTtP://example.com", true},
                      LinkRow{"file:///etc/passwd", false}, LinkRow{"smb://server/share", false},
                      LinkRow{"/usr/share/applications/x.desktop", false},
                      LinkRow{"javascript:alert(1)", false}, LinkRow{"mailto:a@b.c", false},
                      LinkRow{"relative/page", false}, LinkRow{"", false}));

} // namespace
