#ifndef ADMIXSWEEP_CHECKPOINT_STORE_H
#define ADMIXSWEEP_CHECKPOINT_STORE_H

// A checkpoint on disk, FILE, and the one before it, FILE.prev.
//
// A new checkpoint is written to the temporary file FILE.tmp and flushed to
// the disk; only then is FILE renamed to FILE.prev and the temporary to
// FILE. Whenever the process dies, FILE or, if it died between the two
// renames, FILE.prev is a complete checkpoint (and a failed write leaves
// both as they were).

#include <string>
#include <vector>

namespace admixsweep {

// "<path>.prev".
std::string previous_checkpoint(const std::string& path);

enum class StoredCheckpoint {
    kNone,   // neither FILE nor FILE.prev exists
    kRead,   // `text` holds the bytes of `used`
    kError,  // `error` says why it could not be read
};

// Reads FILE; or FILE.prev when FILE does not exist but FILE.prev does (the
// run stopped between the renames). `used` is the name read; `error` is
// "cannot read '<name>': <reason>".
StoredCheckpoint read_stored_checkpoint(const std::string& path, std::string& used,
                                        std::string& text, std::string& error);

// Writes `text` as the new FILE, keeping the old FILE as FILE.prev. Returns
// true, or false with `error` set to "cannot write the checkpoint '<path>':
// <reason>" and the temporary removed: FILE and FILE.prev are then as they
// were, unless the very last rename failed, which leaves the old FILE as
// FILE.prev (read by read_stored_checkpoint in its place).
bool save_checkpoint(const std::string& path, const std::string& text, std::string& error);

// FILE, FILE.prev and FILE.tmp: the files a run with the checkpoint FILE
// replaces and removes.
std::vector<std::string> checkpoint_files(const std::string& path);

// The first of FILE, FILE.prev and FILE.tmp that exists but is not one of
// this program's checkpoint files, which a run must neither read as one nor
// replace nor remove; "" when there is none. FILE and FILE.prev are written
// complete before they get their names, so each must be a regular file that
// begins with checkpoint_opening() (an empty one does not); FILE.tmp may be
// cut anywhere by a crash, so it may also be empty or a beginning of that
// opening. Only reads the first bytes of the files. A file that cannot be
// read is named too, with `error` set to "cannot read '<name>': <reason>"
// (otherwise `error` is cleared).
std::string foreign_checkpoint_file(const std::string& path, std::string& error);

// Removes FILE, FILE.prev and FILE.tmp (those that exist).
void remove_checkpoints(const std::string& path);

}  // namespace admixsweep

#endif
