#include "driver/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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
    std::string dir, name;
    split_path(final_, dir, name);
    std::string path = (dir == "/" ? "/" : dir + "/") + "." + name + ".admixsweep-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        // The reason is the directory's: it is missing, not writable, full.
        error = open_error(target, errno);
        return false;
    }
    if (fchmod(fd, exists ? (info.st_mode & 07777) : creation_mode()) != 0 ||
        !(stream_ = fdopen(fd, "w"))) {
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
    if (!temporary_.empty() && failure == 0 && fsync(fileno(stream_)) != 0) failure = errno;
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
    if (!temporary_.empty() && std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        error = "cannot replace '" + target_ + "': " + std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    pending_ = false;
    return true;
}

void OutputFile::discard() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    pending_ = false;
}

}  // namespace admixsweep
