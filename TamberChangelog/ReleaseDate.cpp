// ReleaseDate.cpp - a published yyyy-MM-dd day in the user's date style.
#include "TamberChangelog/ReleaseDate.hpp"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace tamber {

namespace {

// Checks only the shape: ten characters, hyphens at positions 4 and 7 and ASCII digits elsewhere,
// so "2025-01-31" passes while "2025-1-31" or "2025/01/31" fail. Whether the day exists is left to
// the strict parser.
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

// Returns a new zone on each call because adoptTimeZone takes ownership, so the parser and the
// formatter each need an instance of their own.
icu::TimeZone* utc() {
    return icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC"));
}

} // namespace

ReleaseDate::ReleaseDate() {
    UErrorCode status = U_ZERO_ERROR;
    auto parser = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd"),
                                                          icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return;
    parser->setLenient(false); // 2025-02-30 is no day
    parser->adoptTimeZone(utc());
    // The ICU locale is built from the default QLocale's name, such as "de_DE", so the medium
    // style follows the user's region.
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    formatter_.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!formatter_)
        return;
    formatter_->adoptTimeZone(utc());
    // Set last, so parser_ stays null whenever any step above failed, and operator() then hands
    // every text back unchanged.
    parser_ = std::move(parser);
}

ReleaseDate::~ReleaseDate() = default;

QString ReleaseDate::operator()(const QString& text) const {
    if (!parser_ || !isDayShape(text))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    // QString holds UTF-16, so its buffer goes to ICU as char16_t units with the same length,
    // without conversion.
    const UDate day = parser_->parse(icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                                                        static_cast<int32_t>(text.size())),
                                     status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString shown;
    formatter_->format(day, shown);
    return QString(reinterpret_cast<const QChar*>(shown.getBuffer()), shown.length());
}

} // namespace tamber
