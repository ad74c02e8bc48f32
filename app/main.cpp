// lawnvale: the game's executable.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/options.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::ParseResult parsed = app::parseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "lawnvale: %s\n%s", parsed.error.c_str(), app::usage());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(app::usage(), stdout);
        return 0;
    }
    lv::Log::addSink(std::make_shared<lv::TerminalLogSink>());

    // Saved progress lives in the data folder; a folder that cannot be used gives a store in memory.
    std::filesystem::path dataDir = parsed.options.dataDir.empty()
                                        ? lv::defaultDataDirectory("lawnvale")
                                        : std::filesystem::path(parsed.options.dataDir);
    std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::open(dataDir);
    lv::Prefs::setCurrent(store.get());

    if (!parsed.options.headless) lv::Log::info("The window host is not built yet: running headless");
    int status = app::runHeadless(parsed.options);
    lv::Prefs::setCurrent(nullptr);
    return status;
}
