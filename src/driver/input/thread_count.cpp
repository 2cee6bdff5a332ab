/*
 * Converts thread-count text to an int, storing it only after the checks have passed.
 */
#include "driver/input/thread_count.h"

#include <cerrno>
#include <cstdlib>

namespace admixsweep {

bool parse_threads(const std::string& value, int& threads, std::string& error) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value.c_str(), &end, 10);
    // Empty text passes the end test but converts to 0, so the lower bound refuses it.
    if (*end != '\0' || errno != 0 || n < 1 || n > 4096) {
        error = "invalid thread count '" + value + "' (expected a whole number from 1 to 4096)";
        return false;
    }
    threads = static_cast<int>(n);
    return true;
}

}  // namespace admixsweep
