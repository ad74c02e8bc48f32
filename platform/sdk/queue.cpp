// The main-thread queue: callbacks posted from any thread, run at the SDK point in order.
#include <functional>
#include <mutex>
#include <vector>

#include "platform/core/guard.h"
#include "platform/sdk/hub.h"

namespace lv::sdk {

namespace {

struct Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> callbacks;
};
Queue& queue() {
    static Queue q;
    return q;
}

} // namespace

void post(std::function<void()> callback) {
    if (!callback) return;
    std::lock_guard lock(queue().mutex);
    queue().callbacks.push_back(std::move(callback));
}

size_t pendingCallbacks() {
    std::lock_guard lock(queue().mutex);
    return queue().callbacks.size();
}

namespace hub {

void clearQueue() {
    std::lock_guard lock(queue().mutex);
    queue().callbacks.clear();
}

void runQueue() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(queue().mutex);
        due.swap(queue().callbacks);
    }
    for (auto& callback : due)
        guard("an SDK callback", callback);
}

} // namespace hub

} // namespace lv::sdk
