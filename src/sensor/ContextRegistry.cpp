#include "ContextRegistry.h"

#include <atomic>
#include <new>

namespace torvexa {

namespace {

// An append-only list: contexts are never freed, so neither are its nodes, and a reader can
// walk it without a lock while another thread pushes. A process holds a handful of contexts.
struct RegistryNode {
    SensorContext* context;
    RegistryNode* next;
};

std::atomic<RegistryNode*> registryHead{nullptr};

}  // namespace

bool registerContext(SensorContext* context) {
    auto* node =
        new (std::nothrow) RegistryNode{context, registryHead.load(std::memory_order_relaxed)};
    if (node == nullptr) return false;
    while (!registryHead.compare_exchange_weak(node->next, node, std::memory_order_release,
                                               std::memory_order_relaxed)) {
    }
    return true;
}

SensorContext* findContext(uintptr_t address) {
    if (address == 0) return nullptr;
    for (RegistryNode* node = registryHead.load(std::memory_order_acquire); node != nullptr;
         node = node->next) {
        if (reinterpret_cast<uintptr_t>(node->context) == address) return node->context;
    }
    return nullptr;
}

}  // namespace torvexa
