/*
 * Formats a caught exception's place and text as one error log line.
 */
#include "platform/core/guard.h"

#include <string>

#include "platform/core/log.h"

namespace lv {

void logException(std::string_view where, std::string_view what) {
    Log::error("Exception in " + std::string(where) + ": " + std::string(what));
}

} // namespace lv
