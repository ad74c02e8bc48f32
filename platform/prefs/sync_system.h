// The store's part of the app's lifecycle: an engine system that syncs the current store to the disk
// when the app goes to the background (a phone app there may be killed without a word). The host
// installs it on its engine: engine.system<PrefsSyncSystem>().
#pragma once

#include "platform/core/engine.h"

namespace lv {

class PrefsSyncSystem : public EngineSystem {
public:
    explicit PrefsSyncSystem(Engine&) {}
    void applicationPaused(bool background) override;
};

} // namespace lv
