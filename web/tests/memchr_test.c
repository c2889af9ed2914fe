/* The page's memchr against a byte-by-byte search: every length up to 130 (past its 16-byte
   start, a 64-byte stretch and its 16-byte tail), the byte at each place, at each alignment. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static unsigned char buffer[16 + 130 + 16];

static const unsigned char* expected(const unsigned char* p, unsigned char byte, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == byte) {
            return p + i;
        }
    }
    return NULL;
}

int main(void) {
    /* A byte with its top bit set, as memchr takes an int, and 0. */
    const unsigned char needles[] = {'M', 0xFF, 0x00};
    unsigned failures = 0;
    for (size_t k = 0; k < sizeof needles; ++k) {
        const unsigned char byte = needles[k];
        const unsigned char filler = byte == 'x' ? 'y' : 'x';
        for (size_t align = 0; align < 16; ++align) {
            unsigned char* const p = buffer + align;
            for (size_t n = 0; n <= 130; ++n) {
                /* The byte at each place, once alone and once with another after it; and
                   nowhere inside, with one just past the end that must not be found. */
                for (size_t at = 0; at <= n; ++at) {
                    for (int second = 0; second < 2; ++second) {
                        memset(buffer, filler, sizeof buffer);
                        p[at] = byte;
                        if (second && at + 5 < n) {
                            p[at + 5] = byte;
                        }
                        const void* got = memchr(p, byte == 0xFF ? -1 : byte, n);
                        if (got != expected(p, byte, n)) {
                            ++failures;
                            if (failures <= 10) {
                                printf("byte 0x%02X, alignment %zu, length %zu, at %zu: wrong place\n",
                                       byte, align, n, at);
                            }
                        }
                    }
                }
            }
        }
    }
    printf("%u wrong\n", failures);
    return failures == 0 ? 0 : 1;
}
