/*
 * Formats a value into a 64-byte buffer and flags any reported failure in the running test.
 */
#include "params/text_of.h"

#include <gtest/gtest.h>

namespace paramtest {

std::string textOf(const plugincore::ParamDesc& d, double v) {
    char buf[64];
    EXPECT_TRUE(plugincore::paramValueToText(d, v, buf, sizeof(buf))) << d.key << " at " << v;
    return buf;
}

} // namespace paramtest
