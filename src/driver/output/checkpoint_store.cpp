#include "driver/output/checkpoint_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/output/checkpoint_file.h"
#include "driver/output/unnamed_file.h"

namespace admixsweep {

namespace {

// "run.json" gives ".", "/run.json" gives "/" and "/a/run.json" gives "/a".
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// write may accept fewer bytes than asked, so the loop goes on from the first byte not yet taken.
bool write_all(int fd, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

bool read_all(const std::string& name, std::string& text) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    // Opening a directory for reading succeeds, so it is turned down here. errno is set after the
    // close, which could change it.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// lstat does not follow links: a link to a missing file counts as existing, so reading it gives an
// error and not kNone.
bool exists(const std::string& name) {
    struct stat info;
    return lstat(name.c_str(), &info) == 0;
}

std::string cannot_write(const std::string& path, int reason) {
    return "cannot write the checkpoint '" + path + "': " + std::strerror(reason);
}

// The renames themselves reach the disk with the directory.
void sync_directory(const std::string& path) {
    const int dir = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Where unnamed files cannot be made: the checkpoint is written as FILE.tmp,
// one fixed name, so that a run killed while writing leaves at most this one
// file behind, which the next write takes over.
bool save_through_named_temporary(const std::string& path, const std::string& text,
                                  std::string& error) {
    const std::string temporary = path + ".tmp";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = cannot_write(path, errno);
        return false;
    }
    bool ok = write_all(fd, text) && ::fsync(fd) == 0;
    int failure = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && exists(path) && std::rename(path.c_str(), previous_checkpoint(path).c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = errno;
        ok = false;
        // FILE.prev is still a complete checkpoint; a resume reads it.
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        error = cannot_write(path, failure);
        return false;
    }
    sync_directory(path);
    return true;
}

// Gives the unnamed checkpoint `fd` the name FILE, which the rename to
// FILE.prev has just freed. Should another process have taken it meanwhile
// (the lock on the checkpoint is for keeping others out), the file is named
// FILE.tmp and renamed over it.
bool link_checkpoint(int fd, const std::string& path) {
    if (link_unnamed_file(fd, path)) return true;
    if (errno != EEXIST) return false;
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    if (!link_unnamed_file(fd, temporary)) return false;
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    const int reason = errno;
    ::unlink(temporary.c_str());
    errno = reason;
    return false;
}

}  // namespace

std::string previous_checkpoint(const std::string& path) {
    return path + ".prev";
}

StoredCheckpoint read_stored_checkpoint(const std::string& path, std::string& used,
                                        std::string& text, std::string& error) {
    used = path;
    if (!exists(path)) {
        if (!exists(previous_checkpoint(path))) return StoredCheckpoint::kNone;
        used = previous_checkpoint(path);
    }
    if (!read_all(used, text)) {
        error = "cannot read '" + used + "': " + std::strerror(errno);
        return StoredCheckpoint::kError;
    }
    return StoredCheckpoint::kRead;
}

bool save_checkpoint(const std::string& path, const std::string& text, std::string& error) {
    // An unnamed file: a run killed while writing leaves nothing behind.
    const int fd = open_unnamed_file(directory_of(path), 0644);
    if (fd < 0 && errno == EOPNOTSUPP) return save_through_named_temporary(path, text, error);
    if (fd < 0) {
        error = cannot_write(path, errno);
        return false;
    }
    bool ok = write_all(fd, text) && ::fsync(fd) == 0;
    int failure = errno;
    if (ok && exists(path) && std::rename(path.c_str(), previous_checkpoint(path).c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (ok && !link_checkpoint(fd, path)) {
        ok = false;
        failure = errno;
        // FILE.prev is still a complete checkpoint; a resume reads it.
    }
    // The data reached the disk with the fsync: a failure to close now
    // cannot lose it.
    ::close(fd);
    if (!ok) {
        error = cannot_write(path, failure);
        return false;
    }
    sync_directory(path);
    return true;
}

std::vector<std::string> checkpoint_files(const std::string& path) {
    return {path, previous_checkpoint(path), path + ".tmp"};
}

std::string foreign_checkpoint_file(const std::string& path, std::string& error) {
    error.clear();
    const std::string opening = checkpoint_opening();
    const std::vector<std::string> files = checkpoint_files(path);
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat info;
        if (stat(files[i].c_str(), &info) != 0) {
            if (errno == ENOENT && !exists(files[i])) continue;  // a dangling link is foreign
            return files[i];
        }
        if (!S_ISREG(info.st_mode)) return files[i];
        std::string head(opening.size(), '\0');
        const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot read '" + files[i] + "': " + std::strerror(errno);
            return files[i];
        }
        std::size_t got = 0;
        while (got < head.size()) {
            const ssize_t n = ::read(fd, &head[got], head.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        const bool temporary = i == 2;
        if (got < opening.size() && !temporary) return files[i];
        if (opening.compare(0, got, head, 0, got) != 0) return files[i];
    }
    return "";
}

void remove_checkpoints(const std::string& path) {
    ::unlink((path + ".tmp").c_str());
    ::unlink(path.c_str());
    ::unlink(previous_checkpoint(path).c_str());
}

}  // namespace admixsweep
