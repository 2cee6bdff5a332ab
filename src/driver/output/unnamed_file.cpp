#include "driver/output/unnamed_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace admixsweep {

namespace {

std::atomic<bool> unnamed_files_enabled{true};

std::string proc_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Six letters or digits, different at each call.
std::string random_suffix() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<std::uint64_t> calls{0};
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): the clock, the process and a count
        // differ enough for a name that is only tried, never trusted.
        std::uint64_t x = static_cast<std::uint64_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (static_cast<std::uint64_t>(getpid()) << 40) ^
                          (++calls * 0x9E3779B97F4A7C15ull);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(x);
            x = x * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string suffix;
    for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
    return suffix;
}

}  // namespace

void set_unnamed_files_enabled(bool enabled) {
    unnamed_files_enabled = enabled;
}

int open_unnamed_file(const std::string& dir, mode_t mode) {
    if (!unnamed_files_enabled) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        // EISDIR: a kernel that does not know O_TMPFILE sees O_DIRECTORY in it.
        if (errno == EISDIR || errno == EINVAL) errno = EOPNOTSUPP;
        return -1;
    }
    // Without /proc the file could be named only with a capability this
    // process may lack: better a named temporary than an output that cannot
    // be put in place at the end.
    struct stat info;
    if (stat(proc_path(fd).c_str(), &info) != 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

bool link_unnamed_file(int fd, const std::string& path) {
    if (linkat(AT_FDCWD, proc_path(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT) return false;
    // /proc gone since the open: a privileged process can still name it.
    return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

bool link_unnamed_file_uniquely(int fd, const std::string& prefix, std::string& path) {
    // As mkstemp: a name taken by chance is tried again with another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = prefix + random_suffix();
        if (link_unnamed_file(fd, path)) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

}  // namespace admixsweep
