// MessageReader.cpp - what the windows read of stored mail beyond the view model's properties.
#include "inbox/MessageReader.hpp"

#include "store/EmailStorage.hpp"
#include "store/LightRecord.hpp"

#include <utility>

namespace postlark {

namespace {

class StoreMessageReader final : public MessageReader {
public:
    explicit StoreMessageReader(std::shared_ptr<EmailStorage> storage) : storage_(std::move(storage)) {}

    std::optional<FullMessage> withBodies(const EmailMessage& message) const override {
        return storage_->withBodies(message);
    }
    MessageFile openFile(const EmailMessage& message, std::string_view relativePath) const override {
        return storage_->openFile(message, relativePath);
    }

private:
    std::shared_ptr<EmailStorage> storage_;
};

} // namespace

bool MessageReader::isListingRecord(const MessagePtr& record) {
    return LightRecord::isLight(record);
}

std::shared_ptr<const MessageReader> MessageReader::over(std::shared_ptr<EmailStorage> storage) {
    return std::make_shared<const StoreMessageReader>(std::move(storage));
}

} // namespace postlark
