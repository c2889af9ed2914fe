/* The page's memchr: sixteen bytes a comparison, where Emscripten's C library compares four.
   The splitter looks for each mission mark's first byte with memchr; on random bytes this one
   took a third off the WebAssembly's split and CRC. Linked before the C library, it is used. */
#include <stddef.h>
#include <stdint.h>
#include <wasm_simd128.h>

/* Which of the sixteen bytes at `p` equal the needle's, a bit each. */
static inline uint32_t matches(const unsigned char* p, v128_t needle) {
    return (uint32_t)wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(p), needle));
}

void* memchr(const void* source, int c, size_t n) {
    const unsigned char* p = source;
    const unsigned char byte = (unsigned char)c;
    const v128_t needle = wasm_i8x16_splat((int8_t)byte);
    /* WebAssembly's wide loads need no alignment, so the first sixteen bytes are compared at
       once: in random bytes an "M" comes every 256 bytes or so, and a byte-wise start up to an
       aligned address cost about as much as the search after it. Every load lies inside the
       input. */
    if (n >= 16) {
        const uint32_t found = matches(p, needle);
        if (found != 0) {
            return (void*)(p + __builtin_ctz(found));
        }
        p += 16;
        n -= 16;
    }
    for (; n >= 64; p += 64, n -= 64) {
        const v128_t a = wasm_i8x16_eq(wasm_v128_load(p), needle);
        const v128_t b = wasm_i8x16_eq(wasm_v128_load(p + 16), needle);
        const v128_t d = wasm_i8x16_eq(wasm_v128_load(p + 32), needle);
        const v128_t e = wasm_i8x16_eq(wasm_v128_load(p + 48), needle);
        if (wasm_v128_any_true(wasm_v128_or(wasm_v128_or(a, b), wasm_v128_or(d, e)))) {
            const uint64_t low = (uint64_t)(uint32_t)wasm_i8x16_bitmask(a) | ((uint64_t)(uint32_t)wasm_i8x16_bitmask(b) << 16);
            const uint64_t high = (uint64_t)(uint32_t)wasm_i8x16_bitmask(d) | ((uint64_t)(uint32_t)wasm_i8x16_bitmask(e) << 16);
            const uint64_t found = low | (high << 32);
            return (void*)(p + __builtin_ctzll(found));
        }
    }
    for (; n >= 16; p += 16, n -= 16) {
        const uint32_t found = matches(p, needle);
        if (found != 0) {
            return (void*)(p + __builtin_ctz(found));
        }
    }
    for (; n > 0; ++p, --n) {
        if (*p == byte) {
            return (void*)p;
        }
    }
    return NULL;
}
