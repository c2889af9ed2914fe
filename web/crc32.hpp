// CRC-32 (the ZIP format's, polynomial 0xEDB88320), eight bytes a step, for the page's missions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrelin {

// Eight tables, so that eight bytes cost eight lookups and no dependency on each other:
// WebAssembly has no CRC instruction, and this keeps the CRC well below the reading's cost.
using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Crc32Tables makeCrc32Tables() {
    Crc32Tables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1U) != 0 ? 0xEDB88320U : 0U);
        }
        tables[0][byte] = crc;
    }
    for (std::size_t t = 1; t < tables.size(); ++t) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t previous = tables[t - 1][byte];
            tables[t][byte] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

inline constexpr Crc32Tables kCrc32Tables = makeCrc32Tables();

class Crc32 {
public:
    void update(const std::uint8_t* data, std::size_t size) {
        std::uint32_t crc = ~crc_;
        for (; size >= 8; data += 8, size -= 8) {
            const std::uint32_t low = crc ^ load(data);
            const std::uint32_t high = load(data + 4);
            crc = kCrc32Tables[7][low & 0xFF] ^ kCrc32Tables[6][(low >> 8) & 0xFF] ^
                  kCrc32Tables[5][(low >> 16) & 0xFF] ^ kCrc32Tables[4][low >> 24] ^ kCrc32Tables[3][high & 0xFF] ^
                  kCrc32Tables[2][(high >> 8) & 0xFF] ^ kCrc32Tables[1][(high >> 16) & 0xFF] ^
                  kCrc32Tables[0][high >> 24];
        }
        for (; size > 0; ++data, --size) {
            crc = kCrc32Tables[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
        }
        crc_ = ~crc;
    }

    std::uint32_t value() const { return crc_; }

private:
    static std::uint32_t load(const std::uint8_t* p) {
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }

    std::uint32_t crc_ = 0;
};

}  // namespace tavrelin
