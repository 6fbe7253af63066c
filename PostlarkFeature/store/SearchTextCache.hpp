// SearchTextCache.hpp - derived search texts kept per immutable message record.
#pragma once

#include "model/EmailMessage.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace postlark {

/// Keeps the texts the evaluator derives from a record (the normalised searchable text and the
/// five normalised address texts), the field text of the word search and the list text (what the
/// window's message list searches, defined by the layer above that builds it), so that a record is
/// normalised once, not once per search and never once per searcher. For the store's light records the
/// searchable text is the only place their bodies live in memory: it is built from bodies read from disk,
/// which are released at once. Each text is held in a block of exactly its size.
///
/// Keyed on the record object itself: shared records are never changed (a changed message is a
/// new record), so texts derived from one stay right for as long as it lives. An entry is valid
/// only for the very object it was made for: the key is the record's address checked against the
/// record's ownership (a weak reference), so a new record that happens to reuse a dead one's
/// address never sees the dead one's texts. Never keyed on the message id.
///
/// Entries of records that have gone are dropped in amortised sweeps, and all at once when the cap
/// below is reached (a reloaded store's new records must not be refused for its old ones); an entry is never
/// dropped while its record lives, so its texts stay put for whoever holds the record. The texts held are
/// capped (`byteLimit`); beyond it, records not yet cached are evaluated without the cache, with
/// the same results. Thread-safe: lookups lock one of several shards briefly; texts are built
/// outside any lock, each exactly once.
///
/// A changed copy of a record (new tags, read flag, folder) starts without texts; `carryOver` hands
/// it the field and list texts of the record it replaces, which read none of those. Both texts are
/// shared blocks, so a carried text is held once.
class SearchTextCache {
public:
    /// One text kept in a block of exactly its size (no spare capacity, no string object).
    class CompactText {
    public:
        void assign(std::string_view text);
        std::string_view view() const { return {bytes_.get(), size_}; }
        std::size_t size() const { return size_; }

    private:
        std::unique_ptr<char[]> bytes_;
        std::size_t size_ = 0;
    };

    /// A text held once however many records share it; its bytes count until the last holder goes.
    using SharedText = std::shared_ptr<const CompactText>;

    /// The texts of one record, each built on first use.
    class Texts {
    public:
        Texts() = default;
        Texts(const Texts&) = delete;
        Texts& operator=(const Texts&) = delete;
        ~Texts();

        template <class Make> std::string_view searchText(Make&& make) {
            std::call_once(searchOnce_, [&] { store(searchText_, make()); });
            return searchText_.view();
        }
        /// `slot`: from, to, cc, bcc, replyTo (0 to 4).
        template <class Make> std::string_view addressText(std::size_t slot, Make&& make) {
            std::call_once(addressOnce_[slot], [&] { store(addressText_[slot], make()); });
            return addressText_[slot].view();
        }
        /// The text of the word search that lists the fields it reads one per line (`StoreSearch`).
        template <class Make> std::string_view fieldText(Make&& make) {
            std::call_once(fieldOnce_, [&] { keep(fieldText_, fieldBuilt_, make()); });
            return fieldText_->view();
        }
        /// The text the message list searches. Whoever builds it must read no tags, read flag,
        /// folder, file path or Trash state from the record (`carryOver` relies on it).
        template <class Make> std::string_view listText(Make&& make) {
            std::call_once(listOnce_, [&] { keep(listText_, listBuilt_, make()); });
            return listText_->view();
        }
        /// Whether the searchable text has been built.
        bool hasSearchText() const { return searchBuilt_.load(std::memory_order_acquire); }
        /// Whether the list text has been built.
        bool hasListText() const { return listBuilt_.load(std::memory_order_acquire); }

    private:
        friend class SearchTextCache;
        void store(CompactText& field, const std::string& text);
        static void keep(SharedText& slot, std::atomic<bool>& built, const std::string& text);
        /// Takes `from`'s field and list texts where `from` has them and this record has not.
        void inherit(const Texts& from);

        std::once_flag searchOnce_;
        std::atomic<bool> searchBuilt_{false};
        CompactText searchText_;
        std::array<std::once_flag, 5> addressOnce_;
        std::array<CompactText, 5> addressText_;
        std::once_flag fieldOnce_;
        std::atomic<bool> fieldBuilt_{false};
        SharedText fieldText_;
        std::once_flag listOnce_;
        std::atomic<bool> listBuilt_{false};
        SharedText listText_;
        std::atomic<std::size_t> bytes_{0};
    };

    /// Where a record kept by an owner that offers one (the store's light records, `LightRecord`)
    /// remembers its entry once found, so that later lookups of it take no lock. Valid for as long
    /// as the record lives, since its entry does; a copy starts empty.
    class Memo {
    public:
        Memo() = default;
        Memo(const Memo&) {}
        Memo& operator=(const Memo&) = delete;

    private:
        friend class SearchTextCache;
        std::atomic<Texts*> texts_{nullptr};
    };

    /// Upper bound of the bytes of text held.
    static constexpr std::size_t byteLimit = std::size_t{256} << 20;

    /// The cached texts of `message`, created empty when absent; nullptr when `message` is null or
    /// the cache is full. Valid for as long as the caller holds the record.
    static Texts* textsFor(const MessagePtr& message);

    /// Gives `to`, a changed copy of `from` whose other fields are equal (only tags, read flag,
    /// folder, file path or Trash state differ), `from`'s field and list texts. Nothing when either
    /// is null, `from` has no texts or the cache is full.
    static void carryOver(const MessagePtr& from, const MessagePtr& to);

    /// Number of entries, live or not yet swept, and bytes of text held.
    static std::size_t entryCount();
    static std::size_t byteCount();

private:
    /// `textsFor` without the memo: the record's entry in its shard, under the shard's lock.
    static Texts* lookUp(const MessagePtr& message);
};

} // namespace postlark
