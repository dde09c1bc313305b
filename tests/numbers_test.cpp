// The plugin's own number text against the C library's printf: every float form the listing
// and dump lines use (no decimals to six), over hundreds of thousands of bit patterns (every exponent, the
// subnormals, NaN and the infinities among them) and the edges where a formatter goes wrong:
// exact halves, the roll-over of a carry, negative zero and values that round to it, the
// largest floats and the products past 64 bits. Ints and hexadecimal likewise, and the writer's
// cut of a text too long for its buffer against snprintf's.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../src/output/numbers.h"

namespace tests {
namespace {

constexpr int kDecimalsUsed[] = {0, 1, 2, 3, 6};

std::string Printf(float flValue, int iDecimals) {
    char szFormat[8];
    std::snprintf(szFormat, sizeof(szFormat), "%%.%df", iDecimals);
    char szText[kNumberTextSize];
    std::snprintf(szText, sizeof(szText), szFormat, static_cast<double>(flValue));
    return szText;
}

std::string Fixed(float flValue, int iDecimals) {
    char szText[kNumberTextSize];
    const int iLength = FixedText(szText, flValue, iDecimals);
    EXPECT_EQ(iLength, static_cast<int>(std::strlen(szText)));
    return szText;
}

float FloatOfBits(uint32_t iBits) {
    float fl;
    std::memcpy(&fl, &iBits, sizeof(fl));
    return fl;
}

// Stops at the first few differences, each with the value's bits, so a fault reads at once.
void ExpectAsPrintf(const std::vector<float> &values, int iDecimals, const char *szWhat) {
    int iFaults = 0;
    for (float fl : values) {
        const std::string expected = Printf(fl, iDecimals), got = Fixed(fl, iDecimals);
        if (expected == got) continue;
        uint32_t iBits;
        std::memcpy(&iBits, &fl, sizeof(iBits));
        ADD_FAILURE() << szWhat << ": %." << iDecimals << "f of 0x" << std::hex << iBits << ": printf \"" << expected
                      << "\", FixedText \"" << got << "\"";
        if (++iFaults == 5) return;
    }
}

TEST(NumberText, FloatsOfEveryBitPatternAsPrintfGivesThem) {
    std::mt19937 random(20270102u);  // a fixed seed: the same values in every run
    std::vector<float> values(400000);
    for (float &fl : values) fl = FloatOfBits(static_cast<uint32_t>(random()));
    for (int iDecimals : kDecimalsUsed) ExpectAsPrintf(values, iDecimals, "random bits");
}

// The values a map and a player hold: coordinates and sizes of up to a few thousand units, in
// the steps that movement and division leave.
TEST(NumberText, FloatsOfAMapsRangeAsPrintfGivesThem) {
    std::mt19937 random(39u);
    std::uniform_real_distribution<float> coordinate(-16384.0f, 16384.0f);
    std::vector<float> values(200000);
    for (float &fl : values) fl = coordinate(random);
    for (int iDecimals : kDecimalsUsed) ExpectAsPrintf(values, iDecimals, "map coordinates");
}

TEST(NumberText, EdgesAsPrintfGivesThem) {
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 0.4f,
                                 -0.4f,
                                 0.5f,
                                 -0.5f,
                                 1.5f,
                                 2.5f,
                                 -2.5f,
                                 0.05f,
                                 0.15f,
                                 0.25f,
                                 0.35f,
                                 0.45f,
                                 0.125f,
                                 0.375f,
                                 0.0625f,
                                 0.0005f,
                                 0.0015f,
                                 0.9995f,
                                 9.5f,
                                 99.5f,
                                 999.5f,
                                 9.95f,
                                 9.995f,
                                 9.9995f,
                                 0.0000005f,
                                 0.0000015f,
                                 16777215.0f,
                                 16777216.0f,
                                 16777217.0f,
                                 FLT_MAX,
                                 -FLT_MAX,
                                 FLT_MIN,
                                 -FLT_MIN,
                                 FLT_TRUE_MIN,
                                 -FLT_TRUE_MIN,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN()};
    // Exact halves at every place: odd multiples of 2^-k, which the decimals cut at their half.
    for (int k = 1; k <= 24; ++k)
        for (int i = 1; i < 64; i += 2) {
            values.push_back(std::ldexp(static_cast<float>(i), -k));
            values.push_back(-std::ldexp(static_cast<float>(i), -k));
        }
    // The whole halves of every float that has them, up to 2^23, in a stride.
    for (int i = 1; i < (1 << 24); i += 2 * 997) values.push_back(static_cast<float>(i) * 0.5f);
    // Powers of two and their neighbours to the largest, where the product passes 64 bits.
    for (int e = -149; e <= 127; ++e) {
        const float fl = std::ldexp(1.0f, e);
        values.push_back(fl);
        values.push_back(std::nextafter(fl, 0.0f));
        values.push_back(-std::nextafter(fl, FLT_MAX));
    }
    for (float fl : {1.8446744e19f, 1.8446744e16f, 1.8446744e17f, 1.8446744e13f, 9.2233720e18f, 1e38f, 3e38f})
        for (int step = -3; step <= 3; ++step) {
            float near = fl;
            for (int i = 0; i < (step < 0 ? -step : step); ++i) near = std::nextafter(near, step < 0 ? 0.0f : FLT_MAX);
            values.push_back(near);
        }
    for (int iDecimals : kDecimalsUsed) ExpectAsPrintf(values, iDecimals, "edges");
}

TEST(NumberText, IntsAndHexadecimalAsPrintfGivesThem) {
    std::mt19937 random(7u);
    std::vector<uint32_t> values = {0u, 1u, 9u, 10u, 0x7fffffffu, 0x80000000u, 0x80000001u, 0xffffffffu};
    for (int i = 0; i < 200000; ++i) values.push_back(static_cast<uint32_t>(random()) >> (random() % 32));
    int iFaults = 0;
    for (uint32_t u : values) {
        const int iValue = static_cast<int>(u);
        char szExpected[32], szGot[kNumberTextSize];
        for (int iForm = 0; iForm < 3; ++iForm) {
            const char *szFormat = iForm == 0 ? "%d" : (iForm == 1 ? "%x" : "%X");
            std::snprintf(szExpected, sizeof(szExpected), szFormat, iForm == 0 ? iValue : static_cast<int>(u));
            const int iLength = iForm == 0 ? IntText(szGot, iValue) : HexText(szGot, u, iForm == 2);
            if (std::strcmp(szExpected, szGot) == 0 && iLength == static_cast<int>(std::strlen(szExpected))) continue;
            ADD_FAILURE() << szFormat << " of " << u << ": printf \"" << szExpected << "\", ours \"" << szGot << "\"";
            if (++iFaults == 5) return;
        }
    }
}

// The writer keeps what fits, always ends the text, and counts what the whole text would take,
// as snprintf does with the same pieces: in a buffer of one character, in one that cuts a number
// in its middle, and in one that holds it all.
TEST(NumberText, WriterCutsAsSnprintfDoes) {
    const Vector vec(-1.5f, 2.25f, 1e10f);
    for (size_t iSize : {1u, 2u, 7u, 12u, 20u, 33u, 200u}) {
        std::vector<char> expected(iSize), got(iSize, '#');
        const int iExpected = std::snprintf(expected.data(), iSize, "id %d (%.1f, %.1f, %.1f) 0x%X dst %.0f", -42,
                                            vec.x, vec.y, vec.z, 0xbeefu, -0.25f);
        TextWriter writer(got.data(), iSize);
        writer.Text("id ").Int(-42).Text(" (").Components(vec, 1).Text(") 0x").Hex(0xbeefu, true).Text(" dst ");
        writer.Fixed(-0.25f, 0);
        EXPECT_STREQ(expected.data(), got.data()) << "in a buffer of " << iSize;
        EXPECT_EQ(static_cast<size_t>(iExpected), writer.Length()) << "in a buffer of " << iSize;
    }
}

}  // namespace
}  // namespace tests
