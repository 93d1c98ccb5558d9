#pragma once

#include <filesystem>

namespace client {

class MyDocument;

// The application delegate as the message document sees it: it completes the opening of a
// document made for a file.
class DocumentOpenDelegate {
public:
    virtual ~DocumentOpenDelegate() = default;
    virtual bool finishOpenFile(MyDocument& document, const std::filesystem::path& url) = 0;
};

} // namespace client
