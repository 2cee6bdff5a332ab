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
    std::int64_t bytes = 0;

    // The stream's read function: every byte the file gives passes the hash.
    static ssize_t read(void* cookie, char* buffer, std::size_t size) {
        State& s = *static_cast<State*>(cookie);
        ssize_t n;
        do {
            n = ::read(s.fd, buffer, size);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            sha256_update(&s.ctx, static_cast<std::size_t>(n),
                          reinterpret_cast<const std::uint8_t*>(buffer));
            s.bytes += n;
        }
        return n;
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
    state_->fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (state_->fd < 0) return nullptr;
    struct stat info;
    if (fstat(state_->fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(state_->fd);
        state_->fd = -1;
        errno = EISDIR;
        return nullptr;
    }
    cookie_io_functions_t io{};
    io.read = &State::read;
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
