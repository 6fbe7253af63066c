// FakeClipboard.hpp - a clipboard for tests that records clears and texts in order.
#pragma once

#include "platform/Clipboard.hpp"

#include <optional>
#include <string>
#include <vector>

namespace postlark::testing {

/// `text` is what the clipboard holds now (nothing after a clear); `calls` lists "clear" and
/// "set:<text>" or "secret:<text>" in call order.
class FakeClipboard final : public Clipboard {
public:
    void clear() override {
        text.reset();
        calls.push_back("clear");
    }
    void setText(const std::string& value) override {
        text = value;
        calls.push_back("set:" + value);
    }
    void setSecretText(const std::string& value) override {
        text = value;
        calls.push_back("secret:" + value);
    }

    std::optional<std::string> text;
    std::vector<std::string> calls;
};

} // namespace postlark::testing
