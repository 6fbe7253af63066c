// FocusedMessageLoader.hpp - the focused message's load, started once per focus change for every view.
#pragma once

#include "model/UUID.hpp"

#include <QMetaObject>
#include <QObject>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>

namespace postlark {

class InboxViewModel;

/// Starts `InboxViewModel::loadSelectedMessage` (mark the focused message read, read its raw source)
/// once per change of the message it opens (the focused one, else the first listed) to another,
/// while at least one view that shows the focused message is attached; however many windows are
/// open, a click loads and marks once. A value already focused when the first view attaches is not
/// loaded again, and without views nothing is started (the refresh and the arrivals load on their
/// own).
///
/// Threading: main thread. Ownership: a QObject child of the view model; the views are only watched
/// (each counts until it is destroyed). Errors: none; the load reports its own.
class FocusedMessageLoader final : public QObject {
    Q_OBJECT

public:
    explicit FocusedMessageLoader(InboxViewModel& model);

    /// Counts `view` as showing the focused message until it is destroyed; attaching it again changes
    /// nothing.
    void attach(QObject* view);
    std::size_t viewCount() const { return views_.size(); }
    /// What a focus change starts; none (the default) is the view model's load. Tests count instead.
    void setStart(std::function<void()> start) { start_ = std::move(start); }

private:
    void detach(QObject* view);
    void focusDidChange();
    /// The message a load would open now.
    std::optional<UUID> openedID() const;

    InboxViewModel& model_;
    std::set<QObject*> views_;
    QMetaObject::Connection watching_;
    /// The message the last load opened (the focused one, else the first listed).
    std::optional<UUID> lastFocused_;
    std::function<void()> start_;
};

} // namespace postlark
