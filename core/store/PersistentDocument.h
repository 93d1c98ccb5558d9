#pragma once

#include "core/store/ManagedObjectContext.h"
#include "core/store/StoreError.h"

#include <filesystem>
#include <optional>
#include <string>

namespace store {

// A document backed by one store file: reads it into its context, saves it atomically, and
// tracks its URL, type and unsaved changes.
class PersistentDocument {
public:
    explicit PersistentDocument(const ManagedObjectModel& model);
    virtual ~PersistentDocument() = default;
    PersistentDocument(const PersistentDocument&) = delete;
    PersistentDocument& operator=(const PersistentDocument&) = delete;

    ManagedObjectContext& managedObjectContext() { return context_; }
    const ManagedObjectContext& managedObjectContext() const { return context_; }

    // Replaces the graph with the file's; on error the graph is empty.
    std::optional<StoreError> readFromURL(const std::filesystem::path& path);
    // Saves atomically and clears the change count on success.
    std::optional<StoreError> saveToURL(const std::filesystem::path& path);

    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
    void setFileURL(std::optional<std::filesystem::path> url) { fileURL_ = std::move(url); }
    const std::optional<std::string>& fileType() const { return fileType_; }
    void setFileType(std::optional<std::string> type) { fileType_ = std::move(type); }

    bool isDocumentEdited() const { return context_.hasChanges(); }
    void clearChangeCount() { context_.clearChanges(); }

private:
    ManagedObjectContext context_;
    std::optional<std::filesystem::path> fileURL_;
    std::optional<std::string> fileType_;
};

// Moves an unreadable file aside under a new name beside it, never replacing another file
// ("vantle.xml" becomes "vantle.xml.unreadable-20261218-113557", with a counter when that
// exists). Answers the new path, or absent when the file could not be moved.
std::optional<std::filesystem::path> setAsideUnreadableFile(const std::filesystem::path& path);

} // namespace store
