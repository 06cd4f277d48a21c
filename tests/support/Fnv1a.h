// FNV-1a, 64 bits: the digest the tests print where every build must print the same value.
// A digest of several pieces is the hash of the first handed on as the start of the next.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torvexa::testing {

constexpr std::uint64_t FNV1A_OFFSET_BASIS = 1469598103934665603ull;
constexpr std::uint64_t FNV1A_PRIME = 1099511628211ull;

inline std::uint64_t fnv1a(const void* bytes, std::size_t count,
                           std::uint64_t hash = FNV1A_OFFSET_BASIS) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i)
        hash = (hash ^ p[i]) * FNV1A_PRIME;
    return hash;
}

}  // namespace torvexa::testing
