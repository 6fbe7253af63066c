// AppsFeed.cpp - decoding the app catalogue document.
#include "TamberApps/AppsFeed.hpp"

#include "TamberChangelog/JSONField.hpp"

namespace tamber {

namespace {

// An empty text and a text rejected by strict mode both fail the field with the same sentence.
QUrl readURL(const JSONField& field) {
    const QString text = field.text();
    QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        field.fail(QCoreApplication::translate("AppsFeed", "is not a valid URL"));
    return url;
}

// An absent member gives an empty QString rather than a failure.
QString optionalText(const JSONField& entry, std::string_view key) {
    const std::optional<JSONField> field = entry.optionalMember(key);
    return field ? field->text() : QString();
}

AppsFeed::Entry readEntry(const JSONField& field) {
    AppsFeed::Entry entry;
    entry.slug = field.member("slug").text();
    entry.name = field.member("name").text();
    entry.tagline = optionalText(field, "tagline");
    entry.description = optionalText(field, "description");
    entry.url = readURL(field.member("url"));
    // The URL check runs only when "icon" is present, so an entry without one keeps no icon
    // instead of failing.
    if (const std::optional<JSONField> icon = field.optionalMember("icon"))
        entry.icon = readURL(*icon);
    entry.color = optionalText(field, "color");
    return entry;
}

} // namespace

DecodeResult<AppsFeed> AppsFeed::decode(std::string_view bytes) {
    return decodeJSONDocument<AppsFeed>(bytes, [](const JSONField& top) {
        AppsFeed feed;
        // Any int64 schema is accepted; no value is checked here.
        feed.schema = top.member("schema").int64();
        // Entries are appended in document order. Repeated slugs are kept as they are.
        top.member("apps").forEachElement(
            [&](const JSONField& entry) { feed.apps.push_back(readEntry(entry)); });
        return feed;
    });
}

} // namespace tamber
