// The hub: the services open, advance at the SDK point and close as one, walking the list of their
// rows; the app's state reaches their listeners. The queue, the options, the device clock, the
// recorder and the commands each have a file of their own.
#include "platform/sdk/sdk.h"

#include <algorithm>

#include "platform/core/compat.h"
#include "platform/core/engine.h"
#include "platform/core/guard.h"
#include "platform/core/signal.h"
#include "platform/sdk/hub.h"

namespace lv::sdk {

namespace {

Signal<bool>& appState() {
    static Signal<bool> s;
    return s;
}

// The list's services, then the added ones.
std::vector<const Service*>& walked() {
    static std::vector<const Service*> list(serviceList().begin(), serviceList().end());
    return list;
}

// The SDK point on an engine.
class SdkPoint : public EngineSystem {
public:
    explicit SdkPoint(Engine& engine) : engine_(engine) {}
    // What is queued or under way belongs to this engine's objects: it goes with the engine.
    ~SdkPoint() override {
        hub::clearQueue();
        for (const Service* service : services())
            service->reset();
    }
    void beforeUpdate() override {
        if (Engine::current() == &engine_) pump(engine_.clock().unscaledDeltaTime);
    }
    void applicationPaused(bool background) override {
        if (Engine::current() != &engine_) return;
        appState().raiseEach([](auto&& listener) { guard("an app-state listener", listener); }, background);
    }

private:
    Engine& engine_;
};

} // namespace

std::span<const Service* const> services() {
    return walked();
}

void addService(const Service& service) {
    if (std::find(walked().begin(), walked().end(), &service) != walked().end()) return;
    walked().push_back(&service);
    hub::defineOptionsOf(service);
}

void removeService(const Service& service) {
    const auto listed = serviceList();
    if (std::find(listed.begin(), listed.end(), &service) != listed.end()) return; // the list's stay
    if (std::erase(walked(), &service)) hub::forgetOptionsOf(service);
}

std::string open(Engine& engine, const OpenSettings& settings) {
    close();
    resetOptions();
    DeviceClock::set(settings.deviceTime ? static_cast<double>(*settings.deviceTime) : hub::systemSeconds());
    if (std::string error = hub::setDefaults(settings.defaults); !error.empty()) return error;
    for (const auto& [name, value] : settings.options)
        if (std::string error = setOption(name, value); !error.empty()) return error;
    setDataFolder(settings.dataDir);
    for (const Service* service : services())
        service->open(settings); // what came due since the last run is delivered now
    attach(engine);
    return "";
}

void attach(Engine& engine) {
    (void)engine.system<SdkPoint>();
}

void pump(double unscaledDelta) {
    if (unscaledDelta > 0) DeviceClock::advance(unscaledDelta);
    for (const Service* service : services())
        service->advance(unscaledDelta);
    hub::runQueue();
}

void close() {
    for (const Service* service : services())
        service->close();
    hub::clearQueue();
    hub::clearDefaults();
    appState().clear();
    setDataFolder({});
}

int subscribeAppState(std::function<void(bool)> listener) {
    if (Engine* engine = Engine::current()) attach(*engine);
    return appState().add(std::move(listener));
}

void unsubscribeAppState(int token) {
    appState().remove(token);
}

} // namespace lv::sdk
