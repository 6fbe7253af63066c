// ReleaseDate.cpp - a published yyyy-MM-dd day in the user's date style.
#include "TamberChangelog/ReleaseDate.hpp"

#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace tamber {

namespace {

bool isDayShape(const QString& text) {
    if (text.size() != 10)
        return false;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar c = text[index];
        const bool ok = (index == 4 || index == 7) ? c == QLatin1Char('-') : (c >= u'0' && c <= u'9');
        if (!ok)
            return false;
    }
    return true;
}

icu::UnicodeString toICU(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

} // namespace

QString ReleaseDate::format(const QString& text) {
    if (!isDayShape(text))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat parser(icu::UnicodeString(u"yyyy-MM-dd"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return text;
    parser.setLenient(false); // 2025-02-30 is no day
    parser.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    const UDate day = parser.parse(toICU(text), status);
    if (U_FAILURE(status))
        return text;

    const icu::Locale locale(QLocale().name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!formatter)
        return text;
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    icu::UnicodeString shown;
    formatter->format(day, shown);
    return QString(reinterpret_cast<const QChar*>(shown.getBuffer()), shown.length());
}

} // namespace tamber
