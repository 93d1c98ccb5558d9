#pragma once

#include "core/store/ManagedObjectContext.h"
#include "core/store/StoreError.h"

#include <filesystem>
#include <optional>
#include <string>

namespace pugi {
class xml_document;
struct xml_parse_result;
} // namespace pugi

namespace store {

// The store's XML file: a versioned document that describes its schema (entities, typed
// attributes, relationships) and lists every object with its attributes as typed values and
// its to-one relationships by object id. To-many relationships are rebuilt from their inverses.
class StoreFile {
public:
    static constexpr int kFormatVersion = 1;
    static constexpr const char* kRootElement = "vantle-store";

    static std::string serialize(const ManagedObjectContext& context);
    // Saves atomically: the old file stays intact unless the new one is complete on disk.
    static std::optional<StoreError> save(const ManagedObjectContext& context,
                                          const std::filesystem::path& path);

    // Replaces the context's graph with the file's. On any error the context is left empty
    // and the error says what was wrong; nothing is partly loaded.
    static std::optional<StoreError> load(const std::filesystem::path& path,
                                          ManagedObjectContext& context);
    static std::optional<StoreError> parse(std::string_view bytes, ManagedObjectContext& context);

private:
    static void buildDocument(const ManagedObjectContext& context, pugi::xml_document& document);
    static std::optional<StoreError> readDocument(const pugi::xml_document& document,
                                                  const pugi::xml_parse_result& parsed,
                                                  ManagedObjectContext& context);
};

} // namespace store
