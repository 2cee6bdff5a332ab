#ifndef ADMIXSWEEP_FILE_DIGEST_H
#define ADMIXSWEEP_FILE_DIGEST_H

// The SHA-256 of a file, taken from the very bytes a reader consumes: the
// file is read once, through a stream that passes everything it delivers to
// the hash, so that the digest is of what was read even when the file is a
// pipe or changes while it is read.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace admixsweep {

struct FileDigest {
    std::int64_t bytes = 0;
    std::string sha256;  // 64 lowercase hexadecimal digits
};

class DigestingReader {
  public:
    DigestingReader();
    DigestingReader(const DigestingReader&) = delete;
    DigestingReader& operator=(const DigestingReader&) = delete;
    ~DigestingReader();

    // Opens `name` for reading. Returns the stream (owned by this object,
    // closed by finish() or the destructor), or null with errno set (EISDIR
    // for a directory).
    std::FILE* open(const std::string& name);

    // As open, for the open descriptor `fd` (a pipe too), which the object
    // then owns: closed by finish() or the destructor, and on failure.
    std::FILE* open_descriptor(int fd);

    // Reads the rest of the stream, so that the digest covers the whole file,
    // and closes it. Returns false (errno set) on a read error; `digest` then
    // covers the bytes read before it.
    bool finish(FileDigest& digest);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace admixsweep

#endif
