#ifndef ADMIXSWEEP_OUTPUT_FILE_H
#define ADMIXSWEEP_OUTPUT_FILE_H

// An output file that appears whole or not at all.
//
// The content goes to a temporary file beside the target, named
// ".<name>.admixsweep-XXXXXX" so that a stray one shows what it belongs to;
// commit() flushes it, syncs it to the disk, closes it and renames it over the
// target in one step. Until then the target keeps its earlier content: a run
// that fails, is interrupted or is killed never leaves a partial file under
// the target's name. A temporary that was not committed is removed when the
// object goes (a killed process cannot do that: its temporary stays behind,
// the target stays as it was).
//
// A target that exists and is not a regular file (a device such as /dev/null
// or /dev/full, a FIFO) is opened and written directly: there is nothing to
// replace. A symbolic link is followed, so the file it points to is replaced
// and the link stays. The new file gets the earlier file's permission bits, or
// 0666 less the umask when there was none.

#include <cstdio>
#include <string>

namespace admixsweep {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // discard()

    // Opens the file that will become `target` (a path as given by the user).
    // Returns true; or false with `error` set to "cannot open '<target>' for
    // writing: <reason>" (a directory: "Is a directory"), errno set to the
    // reason, and nothing created. Opening a FIFO blocks until it has a
    // reader; a signal then fails the open with EINTR.
    bool open(const std::string& target, std::string& error);

    // The stream to write to, while open (nullptr otherwise).
    std::FILE* stream() const { return stream_; }

    // True from a successful open() until commit() or discard().
    bool pending() const { return pending_; }

    // Ends the writing and puts the file in place: close(), then renames the
    // temporary over the target (a direct target has nothing to rename).
    // Returns true; or false with `error` set as by close(), or to "cannot
    // replace '<target>': <reason>" when the rename failed; the temporary is
    // removed then and the target is as it was.
    bool commit(std::string& error, int write_error = 0);

    // Ends the writing without renaming, for outputs that must all be whole
    // before any of them is put in place: flushes, syncs and closes the
    // temporary (a direct target: flushes and closes it). Returns true; or
    // false with `error` set to "error writing '<target>': <reason>" and the
    // temporary removed. `write_error` (an errno value, 0 for none) is a
    // failure the caller met while writing: it fails the close. Once closed,
    // only commit() or discard() remain.
    bool close(std::string& error, int write_error = 0);

    // Closes and removes the temporary without touching the target. Nothing
    // when not open. Safe to call at any time.
    void discard();

    const std::string& target() const { return target_; }
    // The temporary's path ("" for a direct target or when not open).
    const std::string& temporary() const { return temporary_; }

  private:
    std::FILE* stream_ = nullptr;
    bool pending_ = false;
    std::string target_;     // as given
    std::string final_;      // what is renamed over: the target, its link resolved
    std::string temporary_;  // empty when written directly
};

}  // namespace admixsweep

#endif
