/*
 * Keeps one process-wide delegate pointer in an atomic; the release store pairs with the acquire
 * load, so a reader sees the delegate's earlier set-up.
 */
#include "core/filter/HeaderMgrProvider.h"

#include <atomic>

namespace filter {

namespace {
std::atomic<HeaderMgrProvider*> gApplicationDelegate{nullptr};
} // namespace

HeaderMgrProvider::~HeaderMgrProvider() = default;

void setApplicationDelegate(HeaderMgrProvider* delegate) {
    gApplicationDelegate.store(delegate, std::memory_order_release);
}

HeaderMgrProvider* applicationDelegate() {
    return gApplicationDelegate.load(std::memory_order_acquire);
}

} // namespace filter
