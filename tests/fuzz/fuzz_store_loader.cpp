// Arbitrary bytes as the client's store file. Reading must give either an error and an empty
// graph or a graph that writes out and reads back to the same file.

#include "core/store/ManagedObjectContext.h"
#include "core/store/StoreFile.h"
#include "core/store/VantleModel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    store::ManagedObjectContext context(store::vantleModel());
    if (store::StoreFile::parse(bytes, context)) {
        if (context.objectCount() != 0) {
            __builtin_trap();
        }
        return 0;
    }
    const std::string written = store::StoreFile::serialize(context);
    store::ManagedObjectContext reread(store::vantleModel());
    if (store::StoreFile::parse(written, reread) || reread.objectCount() != context.objectCount() ||
        store::StoreFile::serialize(reread) != written) {
        __builtin_trap();
    }
    return 0;
}
