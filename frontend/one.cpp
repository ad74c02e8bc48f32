/*
 * Publishes itself at start so callers can reach gate through Instance.
 */
#include "frontend/one.h"

namespace game {

void one::start() {
    Instance = this;
}

void one::gate() {
    cub->setActive(false);
}

} // namespace game
