// ChangelogFeed.cpp - decoding the changelog document.
#include "TamberChangelog/ChangelogFeed.hpp"

#include "TamberChangelog/JSONField.hpp"
#include "TamberChangelog/ReleaseDate.hpp"

namespace tamber {

namespace {

// Items keep their JSON array order, each taken as text.
ChangelogFeed::Section readSection(const JSONField& field) {
    ChangelogFeed::Section section;
    section.name = field.member("name").text();
    section.type = field.member("type").text();
    field.member("items").forEachElement([&](const JSONField& item) { section.items.append(item.text()); });
    return section;
}

// Sections are appended in array order, so a version's groups appear as published.
ChangelogFeed::Entry readEntry(const JSONField& field) {
    ChangelogFeed::Entry entry;
    entry.version = field.member("version").text();
    entry.build = field.member("build").int64();
    entry.date = field.member("date").text();
    field.member("sections").forEachElement([&](const JSONField& section) {
        entry.sections.push_back(readSection(section));
    });
    return entry;
}

} // namespace

QString ChangelogFeed::Entry::formattedDate() const {
    return ReleaseDate::format(date);
}

// Decoding and its failures go through decodeJSONDocument. The lambda only copies fields and
// pushes versions in array order, so the first stays the latest.
DecodeResult<ChangelogFeed> ChangelogFeed::decode(std::string_view bytes) {
    return decodeJSONDocument<ChangelogFeed>(bytes, [](const JSONField& top) {
        ChangelogFeed feed;
        feed.schema = top.member("schema").int64();
        feed.app = top.member("app").text();
        top.member("versions").forEachElement([&](const JSONField& entry) {
            feed.versions.push_back(readEntry(entry));
        });
        return feed;
    });
}

} // namespace tamber
