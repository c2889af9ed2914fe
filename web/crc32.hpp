// CRC-32 (the ZIP format's, polynomial 0xEDB88320), sixteen bytes a step, for the page's missions.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavrelin {

// Sixteen tables, so that sixteen bytes cost sixteen lookups with no dependency on each other
// and one on the previous step: WebAssembly has no CRC instruction, and in every engine the
// CRC is most of what the page computes per byte.
using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 16>;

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
    // A CRC that goes on from `value`, the CRC-32 of the bytes before.
    explicit Crc32(std::uint32_t value = 0) : crc_(value) {}

    void update(const std::uint8_t* data, std::size_t size) {
        const auto& t = kCrc32Tables;
        std::uint32_t crc = ~crc_;
        for (; size >= 16; data += 16, size -= 16) {
            const std::uint32_t a = crc ^ load(data);
            const std::uint32_t b = load(data + 4);
            const std::uint32_t c = load(data + 8);
            const std::uint32_t d = load(data + 12);
            crc = (t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24]) ^
                  (t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24]) ^
                  (t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24]) ^
                  (t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24]);
        }
        for (; size > 0; ++data, --size) {
            crc = t[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
        }
        crc_ = ~crc;
    }

    std::uint32_t value() const { return crc_; }

private:
    // The word with its first byte lowest, as the tables take it. One four-byte load: putting
    // the word together from its bytes became four loads of a byte each, and the CRC took up
    // to twice as long in the browsers. Only a big-endian machine (s390x, say) reverses the
    // word, which GCC and clang make a single byte-reversed load.
    static std::uint32_t load(const std::uint8_t* p) {
        std::uint32_t word = 0;
        std::memcpy(&word, p, sizeof word);
        if constexpr (std::endian::native == std::endian::big) {
            word = (word >> 24) | ((word >> 8) & 0xFF00U) | ((word & 0xFF00U) << 8) | (word << 24);
        }
        return word;
    }

    std::uint32_t crc_ = 0;
};

}  // namespace tavrelin
