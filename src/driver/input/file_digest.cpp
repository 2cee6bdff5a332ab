#include "driver/input/file_digest.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace admixsweep {

namespace {

std::string hex(const std::uint8_t* bytes, std::size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

}  // namespace

struct DigestingReader::State {
    int fd = -1;
    std::FILE* stream = nullptr;
    sha256_ctx ctx;
    std::int64_t bytes = 0;  // bytes passed to the hash: the file's first `bytes`
    std::int64_t pos = 0;    // offset in the file of the next byte read

    // The stream's read function: every byte of the file passes the hash once,
    // in file order, however often a seek back makes the reader see it.
    static ssize_t read(void* cookie, char* buffer, std::size_t size) {
        State& s = *static_cast<State*>(cookie);
        ssize_t n;
        do {
            n = ::read(s.fd, buffer, size);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            const std::int64_t end = s.pos + n;
            if (end > s.bytes) {
                const std::int64_t skip = s.bytes - s.pos;  // seen before: not hashed again
                sha256_update(&s.ctx, static_cast<std::size_t>(end - s.bytes),
                              reinterpret_cast<const std::uint8_t*>(buffer) + skip);
                s.bytes = end;
            }
            s.pos = end;
        }
        return n;
    }
    // Seeks within what has been read (so that a message can show the line
    // that failed); never past it, which would leave bytes out of the hash,
    // and never on a pipe (lseek fails there).
    static int seek(void* cookie, off64_t* offset, int whence) {
        State& s = *static_cast<State*>(cookie);
        std::int64_t target;
        if (whence == SEEK_SET)
            target = *offset;
        else if (whence == SEEK_CUR)
            target = s.pos + *offset;
        else
            target = -1;
        if (target < 0 || target > s.bytes) {
            errno = EINVAL;
            return -1;
        }
        if (::lseek(s.fd, static_cast<off_t>(target), SEEK_SET) < 0) return -1;
        s.pos = target;
        *offset = target;
        return 0;
    }
    static int close(void* cookie) {
        State& s = *static_cast<State*>(cookie);
        const int r = ::close(s.fd);
        s.fd = -1;
        return r;
    }
};

DigestingReader::DigestingReader() : state_(new State) {
    sha256_init(&state_->ctx);
}

DigestingReader::~DigestingReader() {
    if (state_->stream) std::fclose(state_->stream);
}

std::FILE* DigestingReader::open(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return open_descriptor(fd);
}

std::FILE* DigestingReader::open_descriptor(int fd) {
    state_->fd = fd;
    struct stat info;
    if (fstat(state_->fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(state_->fd);
        state_->fd = -1;
        errno = EISDIR;
        return nullptr;
    }
    cookie_io_functions_t io{};
    io.read = &State::read;
    io.seek = &State::seek;
    io.close = &State::close;
    state_->stream = fopencookie(state_.get(), "r", io);
    if (!state_->stream) {
        const int error = errno;
        ::close(state_->fd);
        state_->fd = -1;
        errno = error;
    }
    return state_->stream;
}

bool DigestingReader::finish(FileDigest& digest) {
    char buffer[1 << 16];
    while (std::fread(buffer, 1, sizeof buffer, state_->stream) == sizeof buffer) {
    }
    const bool ok = !std::ferror(state_->stream);
    const int error = errno;
    std::fclose(state_->stream);
    state_->stream = nullptr;
    std::uint8_t bytes[SHA256_DIGEST_SIZE];
    sha256_digest(&state_->ctx, SHA256_DIGEST_SIZE, bytes);
    digest.bytes = state_->bytes;
    digest.sha256 = hex(bytes, sizeof bytes);
    errno = error;
    return ok;
}

}  // namespace admixsweep
