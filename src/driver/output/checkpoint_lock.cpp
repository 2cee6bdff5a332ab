#include "driver/output/checkpoint_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/output/run_record.h"

namespace admixsweep {

namespace {

const char* const kLockTag = "admixsweep checkpoint lock: ";

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The first bytes of the open file `fd` (at most 4 KiB).
std::string head_of(int fd) {
    char buffer[4096];
    ssize_t n;
    do n = ::pread(fd, buffer, sizeof buffer, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Empty (just made, or its holder died before writing), or a lock line.
bool is_lock_text(const std::string& text) {
    return text.empty() || text.compare(0, std::strlen(kLockTag), kLockTag) == 0;
}

bool write_all(int fd, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string checkpoint_lock_file(const std::string& checkpoint) {
    return checkpoint + ".lock";
}

CheckpointLock::~CheckpointLock() {
    release();
}

CheckpointLock::Outcome CheckpointLock::acquire(const std::string& checkpoint, std::string& error) {
    release();
    const std::string path = checkpoint_lock_file(checkpoint);
    const auto fail = [&](int reason) {
        error =
            "cannot open the checkpoint '" + checkpoint + "' for writing: " + std::strerror(reason);
        return Outcome::kError;
    };
    // Tries again only when the file locked was removed or replaced by its
    // holder between this run's open and its lock: each round follows an
    // orderly end of another run, so a few suffice.
    for (int round = 0; round < 100; ++round) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return fail(errno);
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !is_lock_text(head_of(fd))) {
            ::close(fd);
            error = "'" + path +
                    "' is not the lock of an admixsweep checkpoint; it is left as it is "
                    "(choose another --checkpoint file)";
            return Outcome::kForeign;
        }
        int locked;
        do locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int reason = errno;
            if (reason != EWOULDBLOCK) {
                ::close(fd);
                return fail(reason);
            }
            const std::string text = head_of(fd);
            ::close(fd);
            long pid = 0;
            char host[256] = "";
            error = "checkpoint '" + checkpoint + "' is in use by another run";
            if (std::sscanf(text.c_str(), "admixsweep checkpoint lock: pid %ld host %255s", &pid,
                            host) == 2)
                error += " (pid " + std::to_string(pid) + " on host " + host + ")";
            return Outcome::kInUse;
        }
        struct stat named;
        if (::stat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino) {
            ::close(fd);  // the file locked is no longer FILE.lock
            continue;
        }
        fd_ = fd;
        path_ = path;
        const std::string host = host_name();
        const std::string line = std::string(kLockTag) + "pid " + std::to_string(::getpid()) +
                                 " host " + (host.empty() ? "unknown" : host) + "\n";
        if (::ftruncate(fd, 0) != 0 || !write_all(fd, line)) {
            const int reason = errno;
            release();
            return fail(reason);
        }
        // FILE.tmp is made and FILE renamed in the same directory.
        if (::access(directory_of(checkpoint).c_str(), W_OK | X_OK) != 0) {
            const int reason = errno;
            release();
            return fail(reason);
        }
        return Outcome::kHeld;
    }
    return fail(EAGAIN);
}

void CheckpointLock::release() {
    if (fd_ < 0) return;
    // Removed while still locked: a run that opened it meanwhile finds, once
    // it has the lock, that the name no longer leads to it.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace admixsweep
