// libFuzzer entry: arbitrary bytes as a parameter file, through the reader
// and the grid check only. Any broken property aborts, which the fuzzer
// reports as a crash together with the input.

#include <cstdio>
#include <cstdlib>

#include "params_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;  // fmemopen needs at least one byte
    const std::string broken = check_parameter_bytes(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "parameter reader property broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
