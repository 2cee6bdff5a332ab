#ifndef ADMIXSWEEP_SHA256_H
#define ADMIXSWEEP_SHA256_H

#include <cstddef>
#include <string>

namespace admixsweep {

// The SHA-256 of `size` bytes at `data` as 64 lowercase hexadecimal digits.
std::string sha256_hex(const void* data, std::size_t size);

inline std::string sha256_hex(const std::string& bytes) {
    return sha256_hex(bytes.data(), bytes.size());
}

}  // namespace admixsweep

#endif
