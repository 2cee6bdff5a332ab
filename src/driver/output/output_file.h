#ifndef ADMIXSWEEP_OUTPUT_FILE_H
#define ADMIXSWEEP_OUTPUT_FILE_H

// An output file that appears whole or not at all.
//
// The content goes to a temporary file beside the target; commit() flushes
// it, syncs it to the disk and puts it in place in one step. Until then the
// target keeps its earlier content: a run that fails, is interrupted or is
// killed never leaves a partial file under the target's name.
//
// Where the file system allows it, the temporary has no name
// (unnamed_file.h): a process killed while writing leaves nothing behind.
// commit() links a new target's name to it; an existing target is replaced
// by linking a fresh name ".<name>.admixsweep-XXXXXX" beside it and renaming
// that over the target at once (linkat() cannot replace a name), so that
// the extra name lives only between the two calls. Elsewhere the temporary
// is a named file ".<name>.admixsweep-XXXXXX", renamed over the target by
// commit(); a killed process leaves that one behind (the target stays as it
// was), which shows what it belongs to. A temporary that was not committed
// is removed when the object goes.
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

    // Ends the writing and puts the file in place: close(), then links or
    // renames the temporary as the target (a direct target has nothing to
    // rename). Returns true; or false with `error` set as by close(), or to
    // "cannot replace '<target>': <reason>" when the link or the rename
    // failed; the temporary is removed then and the target is as it was.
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
    // The named temporary's path ("" for a direct target, an unnamed
    // temporary, or when not open).
    const std::string& temporary() const { return temporary_; }

  private:
    // Whether commit() puts a new file in place (false for a direct target).
    bool replaces() const { return unnamed_ >= 0 || !temporary_.empty(); }
    // The directory of final_ and ".<name>.admixsweep-".
    std::string temporary_prefix() const;
    // Gives the unnamed temporary the name final_; false with errno set.
    bool link_in_place();

    std::FILE* stream_ = nullptr;
    int unnamed_ = -1;  // the unnamed temporary, open until commit() or discard()
    bool pending_ = false;
    std::string target_;     // as given
    std::string final_;      // what is renamed over: the target, its link resolved
    std::string temporary_;  // the named temporary; empty for the others
};

}  // namespace admixsweep

#endif
