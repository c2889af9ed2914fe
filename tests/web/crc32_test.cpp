// The page's CRC-32 against known answers: the standard check value, and zlib's for lengths around its 16-byte steps.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "crc32.hpp"

namespace {

std::uint32_t crcOf(const std::uint8_t* data, std::size_t size) {
    tavrelin::Crc32 crc;
    crc.update(data, size);
    return crc.value();
}

TEST(Crc32, KnownAnswers) {
    const std::string_view check = "123456789";
    EXPECT_EQ(crcOf(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(crcOf(nullptr, 0), 0u);

    // zlib.crc32 of the first n bytes of (i * 7 + 3) mod 256, computed once with Python.
    std::vector<std::uint8_t> data(1024);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    struct Case {
        std::size_t size;
        std::uint32_t crc;
    };
    for (const Case c :
         {Case{1, 0x4b0bbe37}, Case{3, 0x6d58af33}, Case{7, 0x54491cdb}, Case{8, 0xe2e35978}, Case{9, 0x3d351cfe},
          Case{15, 0x7c619edc}, Case{16, 0x191f3d9f}, Case{17, 0x7ba75ee3}, Case{63, 0xb7350c2a}, Case{64, 0xcbd9ecf0},
          Case{255, 0x8af1eb92}, Case{1000, 0x17bc2a46}, Case{1024, 0x5d3de8ed}}) {
        EXPECT_EQ(crcOf(data.data(), c.size), c.crc) << c.size;
        // The same bytes in two updates, cut anywhere, give the same value.
        for (std::size_t cut = 0; cut <= c.size; cut += 1 + c.size / 5) {
            tavrelin::Crc32 crc;
            crc.update(data.data(), cut);
            crc.update(data.data() + cut, c.size - cut);
            EXPECT_EQ(crc.value(), c.crc) << c.size << " cut at " << cut;
            // And a CRC that goes on from the first part's value.
            tavrelin::Crc32 resumed(crcOf(data.data(), cut));
            resumed.update(data.data() + cut, c.size - cut);
            EXPECT_EQ(resumed.value(), c.crc) << c.size << " resumed at " << cut;
        }
    }
}

}  // namespace
