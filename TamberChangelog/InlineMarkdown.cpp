// InlineMarkdown.cpp - one line of inline Markdown into styled runs of plain text.
#include "TamberChangelog/InlineMarkdown.hpp"

#include <array>
#include <map>
#include <optional>

namespace tamber {

namespace {

// Every line break, in plain text and in code spans alike, becomes this single character, so no
// run's text ever holds a CR or LF.
constexpr QChar lineSeparator(0x2028);

bool isBlank(QChar c) {
    return c.isSpace();
}
bool isPunctuation(QChar c) {
    return c.isPunct() || c.isSymbol();
}
// Only these ASCII punctuation characters can be escaped; a backslash before anything else,
// letters included, stays in the text.
bool isASCIIPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

/// A piece of the output before styles are applied: literal text, a code span, a run of emphasis
/// delimiters (its unused characters stay literal) or an opening bracket (emptied when it matched).
struct Node {
    QString text;
    bool code = false;
    int delimiter = -1; // index into the delimiter list
};

// A run of * or _ still in play: count is what is left unmatched, originalCount the run's first
// length for the rule of three, and previous/next chain the live delimiters into a list whose last
// member is tail_.
struct Delimiter {
    int node;
    QChar character;
    int originalCount;
    int count;
    bool canOpen;
    bool canClose;
    int previous = -1;
    int next = -1;
};

// An opening [ or ![ waiting for its ]; it turns inactive once a link closes after it, because
// links never contain links.
struct Bracket {
    int node;
    bool image;
    bool active = true;
    int delimiterBottom; // the last delimiter before the bracket, for emphasis inside the link
};

struct StyleRange {
    int from; // exclusive: the nodes strictly between from and to get the style
    int to;
    bool strong;
};

// Uses the same exclusive convention as StyleRange: from is the opening bracket's node and to the
// index of the first node pushed after the closing bracket.
struct LinkRange {
    int from;
    int to;
    QString destination;
    bool image;
};

/// For each position, where the next character of a kind is (or the text's end): lets every link
/// candidate be checked in constant time.
std::vector<int> nextWhere(const QString& text, auto predicate) {
    // Example: for "a(b" and the predicate c == '(' the table is [1, 1, 3, 3]: positions 0 and 1
    // lead to the '(' at 1, and later positions lead to the end, 3.
    std::vector<int> next(static_cast<std::size_t>(text.size()) + 1);
    int found = static_cast<int>(text.size());
    next[text.size()] = found;
    for (qsizetype index = text.size() - 1; index >= 0; --index) {
        if (predicate(text[index]))
            found = static_cast<int>(index);
        next[static_cast<std::size_t>(index)] = found;
    }
    return next;
}

QString withLineSeparators(QString text) {
    // CRLF is replaced first so it yields one separator, not two.
    text.replace(QLatin1String("\r\n"), QString(lineSeparator));
    text.replace(QLatin1Char('\r'), lineSeparator);
    text.replace(QLatin1Char('\n'), lineSeparator);
    return text;
}

class Parser {
public:
    // The five lookup tables are built once up front, so reading a link destination never scans
    // ahead character by character.
    explicit Parser(const QString& text)
        : s_(text), n_(static_cast<int>(text.size())),
          nextStop_(nextWhere(
              text, [](QChar c) { return isBlank(c) || c == u'(' || c == u')' || c.unicode() < 0x20; })),
          nextClose_(nextWhere(text, [](QChar c) { return c == u'>'; })),
          nextOpenOrBreak_(nextWhere(text, [](QChar c) { return c == u'<' || c == u'\n' || c == u'\r'; })),
          nextDoubleQuote_(nextWhere(text, [](QChar c) { return c == u'"'; })),
          nextSingleQuote_(nextWhere(text, [](QChar c) { return c == u'\''; })) {
        indexBacktickRuns();
    }

    // Literal characters collect in pending_ and are flushed into one text node whenever a
    // structural node (code span, delimiter run, bracket) starts.
    std::vector<InlineRun> run() {
        int i = 0;
        while (i < n_) {
            const QChar c = s_[i];
            if (c == u'\\') {
                i = escape(i);
            } else if (c == u'`') {
                i = codeSpan(i);
            } else if (c == u'*' || c == u'_') {
                i = delimiterRun(i);
            } else if (c == u'[' || (c == u'!' && i + 1 < n_ && s_[i + 1] == u'[')) {
                const bool image = c == u'!';
                flush();
                // tail_ is recorded so that closing this bracket resolves only the delimiters that
                // came after it.
                brackets_.push_back({static_cast<int>(nodes_.size()), image, true, tail_});
                // The bracket keeps its literal text in a node; it is emptied only when the
                // bracket becomes a link, so an unmatched "[" still shows.
                nodes_.push_back({image ? QStringLiteral("![") : QStringLiteral("["), false, -1});
                i += image ? 2 : 1;
            } else if (c == u']') {
                i = closeBracket(i);
            } else if (c == u'\r' || c == u'\n') {
                pending_ += lineSeparator;
                // CRLF advances two characters and counts as one break.
                i += (c == u'\r' && i + 1 < n_ && s_[i + 1] == u'\n') ? 2 : 1;
            } else {
                pending_ += c;
                ++i;
            }
        }
        flush();
        // A bottom of -1 resolves every delimiter still live in the whole line.
        processEmphasis(-1);
        return runs();
    }

private:
    int escape(int i) {
        // Example: "\*" adds a literal "*" that can never start emphasis; "\a" keeps both the
        // backslash and the "a".
        if (i + 1 < n_ && isASCIIPunctuation(s_[i + 1])) {
            pending_ += s_[i + 1];
            return i + 2;
        }
        pending_ += u'\\';
        return i + 1;
    }

    void indexBacktickRuns() {
        for (int i = 0; i < n_;) {
            if (s_[i] != u'`') {
                ++i;
                continue;
            }
            int end = i;
            while (end < n_ && s_[end] == u'`')
                ++end;
            // The runs are scanned left to right, so each length's list of starts is already in
            // text order.
            runsByLength_[end - i].starts.push_back(i);
            i = end;
        }
    }

    /// The first run of exactly `length` backticks that starts at or after `from`. Queries come in
    /// increasing order of `from`, so each length's cursor only moves forward.
    std::optional<int> backtickRunAfter(int length, int from) {
        auto found = runsByLength_.find(length);
        if (found == runsByLength_.end())
            return std::nullopt;
        RunIndex& runs = found->second;
        // The cursor is never reset, so over a whole parse each run is stepped past at most once.
        while (runs.cursor < runs.starts.size() && runs.starts[runs.cursor] < from)
            ++runs.cursor;
        if (runs.cursor == runs.starts.size())
            return std::nullopt;
        return runs.starts[runs.cursor];
    }

    int codeSpan(int i) {
        int end = i;
        while (end < n_ && s_[end] == u'`')
            ++end;
        const int length = end - i;
        // Only a run of the same length closes, and it must be a whole run, not the tail of a longer
        // one: runs are indexed whole, and the opener here may be the rest of an escaped run.
        std::optional<int> closer = backtickRunAfter(length, end);
        if (!closer) {
            // With no closer the opening backticks become literal text, and parsing goes on right
            // after them.
            pending_ += s_.mid(i, length);
            return end;
        }
        QString content = withLineSeparators(s_.mid(end, *closer - end));
        const bool onlySpaces = content.count(u' ') == content.size();
        // Example: "`` ` ``" has the content " ` ", which is cut to "`"; content made only of
        // spaces is kept whole.
        if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' && !onlySpaces)
            content = content.mid(1, content.size() - 2);
        flush();
        nodes_.push_back({content, true, -1});
        // Parsing resumes after the closing run, so markup inside the span is never read.
        return *closer + length;
    }

    int delimiterRun(int i) {
        const QChar c = s_[i];
        int end = i;
        while (end < n_ && s_[end] == c)
            ++end;
        // The start and the end of the text count as a space when the flanking rules are judged.
        const QChar before = i > 0 ? s_[i - 1] : QChar(u' ');
        const QChar after = end < n_ ? s_[end] : QChar(u' ');
        const bool leftFlanking =
            !isBlank(after) && (!isPunctuation(after) || isBlank(before) || isPunctuation(before));
        const bool rightFlanking =
            !isBlank(before) && (!isPunctuation(before) || isBlank(after) || isPunctuation(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        // Example: in "a_b" the _ flanks on both sides and neither neighbour is punctuation, so it
        // can neither open nor close and snake_case stays literal; a * there could do both.
        if (c == u'_') {
            canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        }
        flush();
        const int count = end - i;
        const int index = static_cast<int>(delimiters_.size());
        delimiters_.push_back(
            {static_cast<int>(nodes_.size()), c, count, count, canOpen, canClose, tail_, -1});
        if (tail_ >= 0)
            delimiters_[tail_].next = index;
        tail_ = index;
        // A delimiter node carries no text of its own; runs() prints whatever count of its
        // characters is left unmatched.
        nodes_.push_back({{}, false, index});
        return end;
    }

    int closeBracket(int i) {
        // A ] with no open bracket is plain text.
        if (brackets_.empty()) {
            pending_ += u']';
            return i + 1;
        }
        // The bracket is copied because it is popped below.
        const Bracket bracket = brackets_.back();
        std::optional<std::pair<int, QString>> target;
        // An inactive bracket reads no destination, so in "[a [b](c)](d)" only the inner pair
        // becomes a link.
        if (bracket.active)
            target = destination(i + 1);
        if (!target) {
            // On failure the bracket is dropped, but its node keeps "[" as literal text.
            brackets_.pop_back();
            pending_ += u']';
            return i + 1;
        }
        flush();
        // Emphasis in the link text is resolved now, above delimiterBottom only, so "*a[b*](c)"
        // cannot pair across the bracket.
        processEmphasis(bracket.delimiterBottom);
        links_.push_back({bracket.node, static_cast<int>(nodes_.size()), target->second, bracket.image});
        // Clearing the node hides the "["; the "]" and "(…)" were never added as nodes.
        nodes_[bracket.node].text.clear();
        brackets_.pop_back();
        // Only a link deactivates the brackets before it, so an image can still sit inside a link.
        if (!bracket.image) {
            for (Bracket& earlier : brackets_)
                if (!earlier.image)
                    earlier.active = false;
        }
        return target->first;
    }

    int skipBlanks(int p) const {
        while (p < n_ && isBlank(s_[p]))
            ++p;
        return p;
    }

    /// Reads "(destination "title")" at `p`: the position after it and the destination, unescaped.
    std::optional<std::pair<int, QString>> destination(int p) const {
        // The destination must follow the ] directly, so "[a] (b)" is not a link.
        if (p >= n_ || s_[p] != u'(')
            return std::nullopt;
        p = skipBlanks(p + 1);
        int start = p;
        int end = p;
        // The angle form ends at the first '>' and may hold no '<' and no line break.
        if (p < n_ && s_[p] == u'<') {
            end = nextClose_[p + 1];
            if (end >= n_ || nextOpenOrBreak_[p + 1] < end)
                return std::nullopt;
            start = p + 1;
            p = end + 1;
        } else {
            end = nextStop_[p];
            // A bare destination ends at a blank, a parenthesis or a control character; an '('
            // there refuses the whole link.
            if (end < n_ && s_[end] == u'(')
                return std::nullopt;
            p = end;
        }
        const int afterDestination = p;
        p = skipBlanks(p);
        // A title counts only when at least one blank separates it from the destination; the title
        // is skipped, not kept.
        if (p < n_ && (s_[p] == u'"' || s_[p] == u'\'') && p > afterDestination) {
            const std::vector<int>& next = s_[p] == u'"' ? nextDoubleQuote_ : nextSingleQuote_;
            const int close = next[p + 1];
            if (close >= n_)
                return std::nullopt;
            p = skipBlanks(close + 1);
        }
        if (p >= n_ || s_[p] != u')')
            return std::nullopt;
        QString destination;
        // Example: "a\_b" unescapes to "a_b"; "[a]()" gives an empty destination, which a run
        // shows as no link.
        for (int k = start; k < end; ++k) {
            if (s_[k] == u'\\' && k + 1 < end && isASCIIPunctuation(s_[k + 1]))
                ++k;
            destination += s_[k];
        }
        return std::pair{p + 1, destination};
    }

    // Only the chain is changed; entries stay in delimiters_, so the indices held by nodes remain
    // valid.
    void unlink(int index) {
        Delimiter& d = delimiters_[index];
        if (d.previous >= 0)
            delimiters_[d.previous].next = d.next;
        if (d.next >= 0)
            delimiters_[d.next].previous = d.previous;
        if (tail_ == index)
            tail_ = d.previous;
        d.previous = d.next = -1;
    }

    /// CommonMark's "process emphasis" over the delimiters above `bottom`, which are then dropped.
    void processEmphasis(int bottom) {
        // Walks back from the tail to find the oldest delimiter above bottom, where the scan for
        // closers starts.
        int first = -1;
        for (int d = tail_; d != -1 && d != bottom; d = delimiters_[d].previous)
            first = d;
        // One floor per character (*, _), per whether the closer can open, and per originalCount %
        // 3, 2×2×3 slots in all; each remembers where a failed search stopped, so later closers of
        // the same kind never rescan it.
        std::array<int, 12> openersBottom;
        openersBottom.fill(bottom);
        int current = first;
        while (current != -1) {
            Delimiter& closer = delimiters_[current];
            if (!closer.canClose) {
                current = closer.next;
                continue;
            }
            int& openerBottom = openersBottom[(closer.character == u'*' ? 0 : 6) + (closer.canOpen ? 3 : 0) +
                                              closer.originalCount % 3];
            int opener = closer.previous;
            bool found = false;
            while (opener != -1 && opener != bottom && opener != openerBottom) {
                const Delimiter& o = delimiters_[opener];
                if (o.character == closer.character && o.canOpen) {
                    // Example: in "*a**b*" the middle "**" can open and close, so pairing it with
                    // a single * (1 + 2 = 3) is refused; the last * then matches the first, giving
                    // emphasis over "a**b".
                    const bool ruleOfThree = (o.canClose || closer.canOpen) &&
                                             (o.originalCount + closer.originalCount) % 3 == 0 &&
                                             !(o.originalCount % 3 == 0 && closer.originalCount % 3 == 0);
                    if (!ruleOfThree) {
                        found = true;
                        break;
                    }
                }
                opener = o.previous;
            }
            if (!found) {
                // A failed closer lowers the floor for its kind and leaves the list, unless it may
                // still serve as an opener.
                openerBottom = closer.previous;
                const int next = closer.next;
                if (!closer.canOpen)
                    unlink(current);
                current = next;
                continue;
            }
            Delimiter& o = delimiters_[opener];
            // Example: "***a***" uses 2 from each side first (strong), leaves 1 each, and the same
            // closer then matches again for emphasis, so "a" is both.
            const int used = (o.count >= 2 && closer.count >= 2) ? 2 : 1;
            styles_.push_back({o.node, closer.node, used == 2});
            o.count -= used;
            closer.count -= used;
            // Delimiters between a matched pair can no longer match anything and are dropped.
            for (int d = closer.previous; d != opener;) {
                const int previous = delimiters_[d].previous;
                unlink(d);
                d = previous;
            }
            if (o.count == 0)
                unlink(opener);
            // A closer with characters left stays current and is tried again.
            if (closer.count == 0) {
                const int next = closer.next;
                unlink(current);
                current = next;
            }
        }
        // Unmatched delimiters leave the list; their characters still print through their count.
        while (tail_ != -1 && tail_ != bottom)
            unlink(tail_);
    }

    void flush() {
        if (pending_.isEmpty())
            return;
        nodes_.push_back({pending_, false, -1});
        pending_.clear();
    }

    std::vector<InlineRun> runs() {
        const std::size_t count = nodes_.size();
        // Difference arrays: each range adds at its first inner node and subtracts after its last,
        // so nesting depth costs nothing.
        std::vector<int> strong(count + 1), emphasis(count + 1), image(count + 1);
        for (const StyleRange& range : styles_) {
            std::vector<int>& depth = range.strong ? strong : emphasis;
            // The +1 skips the opener node itself, so only the nodes strictly between the
            // delimiters are styled.
            ++depth[range.from + 1];
            --depth[range.to];
        }
        for (const LinkRange& range : links_) {
            if (range.image) {
                ++image[range.from + 1];
                --image[range.to];
            }
        }
        // An image shows its alt text only: a link whose opening bracket lies inside one is not live
        // (a link around an image is).
        std::vector<int> imageDepth(count);
        int depth = 0;
        for (std::size_t index = 0; index < count; ++index) {
            depth += image[index];
            imageDepth[index] = depth;
        }
        // Links never contain links, so each node is painted by at most one.
        std::vector<int> link(count, -1);
        for (std::size_t index = 0; index < links_.size(); ++index) {
            const LinkRange& range = links_[index];
            if (range.image || imageDepth[range.from] > 0)
                continue;
            for (int node = range.from + 1; node < range.to; ++node)
                link[node] = static_cast<int>(index);
        }
        std::vector<InlineRun> out;
        int strongDepth = 0, emphasisDepth = 0;
        for (std::size_t index = 0; index < count; ++index) {
            strongDepth += strong[index];
            emphasisDepth += emphasis[index];
            const Node& node = nodes_[index];
            // A fully used delimiter run prints as an empty text and is skipped below.
            const QString text = node.delimiter >= 0 ? QString(delimiters_[node.delimiter].count,
                                                               delimiters_[node.delimiter].character)
                                                     : node.text;
            if (text.isEmpty())
                continue;
            InlineRun run{text, strongDepth > 0, emphasisDepth > 0, node.code, {}};
            if (link[index] >= 0)
                run.link = links_[link[index]].destination;
            // Neighbouring runs with the same style merge, so no two adjacent runs in the output
            // are styled alike.
            if (!out.empty() && out.back().strong == run.strong && out.back().emphasis == run.emphasis &&
                out.back().code == run.code && out.back().link == run.link)
                out.back().text += run.text;
            else
                out.push_back(std::move(run));
        }
        return out;
    }

    // Borrowed from the caller; the parser lives only inside parse, within that text's lifetime.
    const QString& s_;
    const int n_;
    const std::vector<int> nextStop_, nextClose_, nextOpenOrBreak_, nextDoubleQuote_, nextSingleQuote_;
    struct RunIndex {
        std::vector<int> starts;
        std::size_t cursor = 0;
    };
    std::map<int, RunIndex> runsByLength_; // backtick runs by length, in text order
    QString pending_;
    std::vector<Node> nodes_;
    std::vector<Delimiter> delimiters_;
    // The last live delimiter, or -1 when none is live.
    int tail_ = -1;
    // A stack of brackets still open.
    std::vector<Bracket> brackets_;
    std::vector<StyleRange> styles_;
    std::vector<LinkRange> links_;
};

} // namespace

// A fresh parser per call, so no state carries from one text to the next.
std::vector<InlineRun> InlineMarkdown::parse(const QString& text) {
    return Parser(text).run();
}

} // namespace tamber
