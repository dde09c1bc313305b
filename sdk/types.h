// Basic engine types: the three-float vector, string offsets, booleans and bytes.
#pragma once

#include <cmath>
#include <cstddef>

typedef int string_t;  // offset of a text in the engine's string pool
typedef int qboolean;  // 0 or 1, four bytes wide
typedef unsigned char byte;

// A point, offset or direction in world units; laid out as the engine's vec3.
struct Vector {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vector() = default;
    constexpr Vector(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}
    explicit Vector(const float *rgfl) : x(rgfl[0]), y(rgfl[1]), z(rgfl[2]) {}

    constexpr Vector operator+(const Vector &o) const { return Vector(x + o.x, y + o.y, z + o.z); }
    constexpr Vector operator-(const Vector &o) const { return Vector(x - o.x, y - o.y, z - o.z); }
    constexpr Vector operator*(float f) const { return Vector(x * f, y * f, z * f); }
    constexpr bool operator==(const Vector &o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector &o) const { return !(*this == o); }

    const float *Base() const { return &x; }
    float *Base() { return &x; }
};
typedef Vector vec3_t;

// The vector helpers the plugin and the sandbox share.
inline float DotProduct(const Vector &a, const Vector &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float VectorLength(const Vector &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline float VectorLength2D(const Vector &v) { return std::sqrt(v.x * v.x + v.y * v.y); }

static_assert(sizeof(Vector) == 12, "Vector must be exactly three floats");
static_assert(offsetof(Vector, y) == 4 && offsetof(Vector, z) == 8, "Vector members are x, y, z");

// Four-byte targets are the real server; the offsets below are only checked there.
#if defined(__i386__) || defined(_M_IX86)
#define HOST_ABI_32 1
#else
#define HOST_ABI_32 0
#endif
