#pragma once

#include <gtest/gtest.h>

namespace ostrel::test {

// Whether this process may mount (root, in a mount namespace of its own).
bool& CanMount();

} // namespace ostrel::test
