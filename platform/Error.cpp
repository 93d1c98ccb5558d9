#include "platform/Error.h"

#include <exception>

namespace platform {

std::string Error::description() const {
    std::string text = domain;
    if (code != 0) {
        text += " (" + std::to_string(code) + ")";
    }
    if (!message.empty()) {
        text += text.empty() ? message : ": " + message;
    }
    return text;
}

Error Error::fromException(std::string domain, std::exception_ptr exception) {
    std::string message = "unknown exception";
    if (exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    return Error{std::move(domain), 0, std::move(message)};
}

} // namespace platform
