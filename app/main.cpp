// lawnvale: the game's executable.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/options.h"
#include "platform/core/log.h"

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
    if (!parsed.options.headless) lv::Log::info("The window host is not built yet: running headless");
    return app::runHeadless(parsed.options);
}
