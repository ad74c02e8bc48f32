#include <gtest/gtest.h>

#include "platform/core/core.h"

TEST(Core, Placeholder) { SUCCEED(); }
