// lawnvale: the game's executable.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run_game.h"

// For builds with the leak checker: D-Bus, which SDL's video opens, keeps allocations it never frees.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its name and drops reports whose stack passes
    // through the library given here.
    return "leak:libdbus-1.so\n";
}

// The exit status is 2 for a bad command line, 0 after the version or help text, 1 when an
// exception escapes, and otherwise what runGame returns. Errors are checked first, so a bad option
// wins over --help.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::ParseResult parsed = app::parseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "lawnvale: %s\n%s", parsed.error.c_str(), app::usage());
        return 2;
    }
    if (parsed.options.version) {
        std::printf("%s\n", app::versionText());
        return 0;
    }
    if (parsed.options.help) {
        std::fputs(app::usage(), stdout);
        return 0;
    }
    try {
        return app::runGame(parsed.options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lawnvale: stopped by an internal error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "lawnvale: stopped by an internal error\n");
    }
    return 1;
}
