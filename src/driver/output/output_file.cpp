#include "driver/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "driver/output/unnamed_file.h"

namespace admixsweep {

namespace {

std::string open_error(const std::string& target, int error) {
    return "cannot open '" + target + "' for writing: " + std::strerror(error);
}

// A stream can fail without saying why: an I/O error then.
std::string write_error(const std::string& target, int error) {
    return "error writing '" + target + "': " + std::strerror(error != 0 ? error : EIO);
}

// The directory part of `path` ("." when it has none) and its last component.
void split_path(const std::string& path, std::string& dir, std::string& name) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        name = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

mode_t creation_mode() {
    // umask can only be read by setting it. Outputs are opened before the
    // sweep's threads start; a file made by another thread in this instant
    // would get the mask 022.
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& target, std::string& error) {
    discard();
    target_ = target;
    final_ = target;
    struct stat info;
    const bool exists = stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        error = open_error(target, EISDIR);
        errno = EISDIR;
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        if (!(stream_ = std::fopen(target.c_str(), "w"))) {
            error = open_error(target, errno);
            return false;
        }
        pending_ = true;
        return true;
    }
    // Through a symbolic link, the file it names is the one to replace.
    struct stat link;
    if (exists && lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = realpath(target.c_str(), nullptr)) {
            final_ = resolved;
            std::free(resolved);
        }
    }
    const mode_t mode = exists ? (info.st_mode & 07777) : creation_mode();
    std::string dir, name;
    split_path(final_, dir, name);
    int fd = open_unnamed_file(dir, 0600);
    if (fd >= 0) {
        // The stream gets a descriptor of its own: closing it (close())
        // must leave the file open, to be linked by commit().
        const int stream_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (fchmod(fd, mode) != 0 || stream_fd < 0 || !(stream_ = fdopen(stream_fd, "w"))) {
            const int reason = errno;
            error = open_error(target, reason);
            if (stream_fd >= 0) ::close(stream_fd);
            ::close(fd);
            errno = reason;
            return false;
        }
        unnamed_ = fd;
        pending_ = true;
        return true;
    }
    if (errno != EOPNOTSUPP) {
        // The reason is the directory's: it is missing, not writable, full.
        error = open_error(target, errno);
        return false;
    }
    std::string path = temporary_prefix() + "XXXXXX";
    fd = mkstemp(path.data());
    if (fd < 0) {
        error = open_error(target, errno);
        return false;
    }
    if (fchmod(fd, mode) != 0 || !(stream_ = fdopen(fd, "w"))) {
        const int reason = errno;
        error = open_error(target, reason);
        ::close(fd);
        unlink(path.c_str());
        errno = reason;
        return false;
    }
    temporary_ = path;
    pending_ = true;
    return true;
}

std::string OutputFile::temporary_prefix() const {
    std::string dir, name;
    split_path(final_, dir, name);
    return (dir == "/" ? "/" : dir + "/") + "." + name + ".admixsweep-";
}

bool OutputFile::close(std::string& error, int write_error_number) {
    if (!stream_) {
        if (pending_ && write_error_number == 0) return true;  // closed before
        error = write_error(target_, write_error_number != 0 ? write_error_number : EBADF);
        discard();
        return false;
    }
    int failure = write_error_number;
    errno = 0;
    if (std::fflush(stream_) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
    if (std::ferror(stream_) && failure == 0) failure = EIO;
    // The data on the disk before the name: after a crash the target holds
    // either the old content or the whole new one.
    if (replaces() && failure == 0 && fsync(fileno(stream_)) != 0) failure = errno;
    if (std::fclose(stream_) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
    stream_ = nullptr;
    if (failure != 0) {
        error = write_error(target_, failure);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string& error, int write_error_number) {
    if (!close(error, write_error_number)) return false;
    if (unnamed_ >= 0 && !link_in_place()) {
        error = "cannot replace '" + target_ + "': " + std::strerror(errno);
        discard();
        return false;
    }
    if (!temporary_.empty() && std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        error = "cannot replace '" + target_ + "': " + std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    if (unnamed_ >= 0) {
        ::close(unnamed_);
        unnamed_ = -1;
    }
    pending_ = false;
    return true;
}

bool OutputFile::link_in_place() {
    // A new target takes its name at once. One that exists cannot be
    // replaced by a link: the file gets a fresh name beside it, renamed over
    // it at once.
    if (link_unnamed_file(unnamed_, final_)) return true;
    if (errno != EEXIST) return false;
    std::string linked;
    if (!link_unnamed_file_uniquely(unnamed_, temporary_prefix(), linked)) return false;
    if (std::rename(linked.c_str(), final_.c_str()) == 0) return true;
    const int reason = errno;
    unlink(linked.c_str());
    errno = reason;
    return false;
}

void OutputFile::discard() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (unnamed_ >= 0) {
        ::close(unnamed_);  // an unnamed file goes with its last descriptor
        unnamed_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    pending_ = false;
}

}  // namespace admixsweep
