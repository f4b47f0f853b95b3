// The helpers the bundle's Turtle is written with.

#include <gtest/gtest.h>

#include <cstdlib>

#include "lv2/turtle.h"

namespace {

TEST(Turtle, StringsAreQuotedAndEscaped) {
    EXPECT_EQ(mirzobaltek::turtleString("plain"), "\"plain\"");
    EXPECT_EQ(mirzobaltek::turtleString("say \"hi\"\\\n"), "\"say \\\"hi\\\"\\\\\\n\"");
}

TEST(Turtle, NumbersReadBackExactlyAndAreNeverIntegers) {
    for (const double v : {0.0, 35.0, -100.0, 0.1, 499.99999999, 4294967295.0, 1e-7}) {
        const std::string t = mirzobaltek::turtleNumber(v);
        // A point or exponent keeps a Turtle reader from typing the literal as an integer. strtod
        // must then give back the same double, including 0.1 and 1e-7.
        EXPECT_NE(t.find_first_of(".eE"), std::string::npos) << t;
        EXPECT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
    }
}

TEST(Turtle, Base64OfKnownBytes) {
    // One byte gives two characters and "==", two bytes give three and "=", and four bytes give a
    // full group plus a one-byte remainder. The last case has three bytes, so there is no padding.
    EXPECT_EQ(mirzobaltek::base64({}), "");
    EXPECT_EQ(mirzobaltek::base64({'M'}), "TQ==");
    EXPECT_EQ(mirzobaltek::base64({'M', 'Z'}), "TVo=");
    EXPECT_EQ(mirzobaltek::base64({'M', 'Z', 'B', 'K'}), "TVpCSw==");
    EXPECT_EQ(mirzobaltek::base64({0xFF, 0xFE, 0x00}), "//4A");
}

} // namespace
