/*
 * Hashes a block of memory with Nettle in one pass and spells the digest as hexadecimal text.
 */
#include "driver/output/sha256.h"

#include <nettle/sha2.h>

#include <cstdint>

namespace admixsweep {

std::string sha256_hex(const void* data, std::size_t size) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, size, static_cast<const std::uint8_t*>(data));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // The high four bits come first and zeros are kept, so 0x0f becomes "0f".
    for (std::uint8_t b : digest) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace admixsweep
