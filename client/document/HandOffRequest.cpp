/*
 * Turns a request into a list of texts and back, with the verb in front and one entry per file
 * behind it. Reading is all or nothing: one unusable entry drops the whole request.
 */
#include "client/document/HandOffRequest.h"

namespace client {

namespace {

constexpr const char* kOpen = "open";
constexpr const char* kCheck = "check";

} // namespace

std::vector<std::string> HandOffRequest::toMessage() const {
    std::vector<std::string> message{kind == Kind::Check ? kCheck : kOpen};
    for (const auto& file : files) {
        message.push_back(file.string());
    }
    return message;
}

std::optional<HandOffRequest> HandOffRequest::fromMessage(const std::vector<std::string>& message) {
    if (message.empty()) {
        return std::nullopt;
    }
    HandOffRequest request;
    // A "check" has to stand alone; with further entries it falls through to the next test, which
    // refuses it for not being "open".
    if (message.front() == kCheck && message.size() == 1) {
        request.kind = Kind::Check;
        return request;
    }
    if (message.front() != kOpen) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < message.size(); ++i) {
        const std::filesystem::path file(message[i]);
        // The sender's working folder is not ours: only absolute paths mean the same here.
        if (!file.is_absolute()) {
            return std::nullopt;
        }
        request.files.push_back(file);
    }
    return request;
}

} // namespace client
