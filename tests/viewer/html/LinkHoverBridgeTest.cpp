// LinkHoverBridgeTest.cpp - the page's hover messages as the host reads them.
#include "viewer/html/LinkHoverBridge.hpp"

#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace postlark {

void PrintTo(const LinkHoverBridge::Report& r, std::ostream* os) {
    // The names are indexed by the kind's integer value, so their order must match the enum's:
    // ignored, enter, leave. A default Report, written {} in the table below, is what every
    // rejected message is expected to give.
    const char* kinds[] = {"ignored", "enter", "leave"};
    *os << kinds[static_cast<int>(r.kind)] << " '" << r.url.toStdString() << "'";
}

namespace {

using Kind = LinkHoverBridge::Report::Kind;

// Builds a QVariantMap from key-value pairs, so each table row can state its message in one line.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap out;
    for (const auto& [key, value] : entries)
        out.insert(key, value);
    return out;
}

TEST(LinkHoverBridge, ReadsOnlyWellFormedMessages) {
    // Worked rules: "enter" needs a url that is a string, though an empty one counts, and a number
    // or a missing url is rejected. "leave" needs no url and always reports an empty one. The type
    // must be exactly "enter" or "leave" in lower case and a string. A QJsonObject is read like a
    // map, and any non-map value is rejected.
    const std::pair<const char*, std::pair<QVariant, LinkHoverBridge::Report>> rows[] = {
        {"Enter", {map({{"type", "enter"}, {"url", "rel/a.html"}}), {Kind::enter, "rel/a.html"}}},
        {"EnterEmptyURL", {map({{"type", "enter"}, {"url", ""}}), {Kind::enter, ""}}},
        {"EnterAsJSON",
         {QVariant(QJsonObject{{"type", "enter"}, {"url", "https://a.example/"}}),
          {Kind::enter, "https://a.example/"}}},
        {"EnterWithoutURL", {map({{"type", "enter"}}), {}}},
        {"EnterWithNumberURL", {map({{"type", "enter"}, {"url", 3}}), {}}},
        {"Leave", {map({{"type", "leave"}, {"url", "ignored"}}), {Kind::leave, ""}}},
        {"LeaveWithoutURL", {map({{"type", "leave"}}), {Kind::leave, ""}}},
        {"OtherType", {map({{"type", "click"}, {"url", "x"}}), {}}},
        {"TypeInCapitals", {map({{"type", "Enter"}, {"url", "x"}}), {}}},
        {"TypeNotAString", {map({{"type", 1}, {"url", "x"}}), {}}},
        {"NotAMap", {QVariant(QStringLiteral("enter")), {}}},
        {"List", {QVariant(QVariantList{"enter", "x"}), {}}},
        {"Nothing", {QVariant(), {}}},
    };
    for (const auto& [name, row] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LinkHoverBridge::read(row.first), row.second);
    }
}

TEST(LinkHoverBridge, PostsEnterAndLeaveAndDropsTheRest) {
    LinkHoverBridge bridge;
    QSignalSpy entered(&bridge, &LinkHoverBridge::entered);
    QSignalSpy left(&bridge, &LinkHoverBridge::left);
    // A valid enter message emits entered with its url.
    bridge.postMessage(map({{"type", "enter"}, {"url", "mailto:a@b"}}));
    // A message of another type is dropped and emits neither signal.
    bridge.postMessage(map({{"type", "other"}}));
    bridge.postMessage(map({{"type", "leave"}}));
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered.at(0).at(0).toString(), "mailto:a@b");
    // A leave message without a url still emits left once.
    EXPECT_EQ(left.count(), 1);
}

} // namespace
} // namespace postlark
