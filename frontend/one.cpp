#include "frontend/one.h"

void one::start() {
    Instance = this;
}

void one::gate() {
    cub->setActive(false);
}
