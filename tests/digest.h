// A digest of a sequence of whole numbers (64-bit FNV-1a over their four
// little-endian bytes each, in order): one changed, missing or moved number
// changes it.
#pragma once

#include <cstdint>

namespace orvane {

class Digest {
public:
    void Add(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int byte = 0; byte < 4; ++byte) {
            hash_ ^= (bits >> (8 * byte)) & 0xFFu;
            hash_ *= 0x100000001B3u;
        }
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325u;
};

}  // namespace orvane
