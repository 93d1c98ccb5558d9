#pragma once

#include <cstddef>
#include <vector>

namespace navigator {

// The navigator's operations on arrays.
namespace NSMutableArrayExtension {

// Inserts the objects in their order starting at index; nothing when index is beyond the end.
template <typename T>
void insertObjects(std::vector<T>& receiver, const std::vector<T>& objects, std::size_t index) {
    if (index > receiver.size())
        return;
    receiver.insert(receiver.begin() + static_cast<std::ptrdiff_t>(index), objects.begin(),
                    objects.end());
}

} // namespace NSMutableArrayExtension

} // namespace navigator
