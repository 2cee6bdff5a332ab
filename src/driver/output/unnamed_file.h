#ifndef ADMIXSWEEP_UNNAMED_FILE_H
#define ADMIXSWEEP_UNNAMED_FILE_H

// A file written without a name, given one only when it is whole.
//
// The file is created in its directory with O_TMPFILE: until it is linked it
// has no name, so a process killed while writing (SIGKILL, a lost node)
// leaves nothing behind; the kernel frees it with the last descriptor. It is
// named with linkat() through /proc/self/fd/N, which any user may do while
// /proc is mounted, or, failing that, with AT_EMPTY_PATH, which needs
// CAP_DAC_READ_SEARCH.
//
// linkat() cannot replace a name. A file that replaces another is therefore
// linked under a fresh name beside it and renamed over it at once: the extra
// name exists only for the instant between the two calls. (renameat2() has
// no form that renames a file without a name; RENAME_NOREPLACE would only
// add a third call.)
//
// File systems without O_TMPFILE (some network file systems, tmpfs on old
// kernels) refuse the open with EOPNOTSUPP, EISDIR or EINVAL; so does a
// process without /proc. The callers then write a named temporary as before.

#include <sys/types.h>

#include <string>

namespace admixsweep {

// Opens a new unnamed regular file for writing in directory `dir` (a path;
// "." for the working directory), with `mode` less the umask, close-on-exec.
// Returns its descriptor; or -1 with errno set: EOPNOTSUPP when unnamed
// files cannot be made there (the caller falls back to a named temporary),
// any other value for a reason that a named file would meet too (ENOENT,
// ENOTDIR, EACCES, ENOSPC, ...).
int open_unnamed_file(const std::string& dir, mode_t mode);

// Gives the unnamed file `fd` the name `path`, which must not exist. Returns
// true; or false with errno set (EEXIST when the name is taken). A file can
// be linked once: after that it is an ordinary file.
bool link_unnamed_file(int fd, const std::string& path);

// Gives the unnamed file `fd` a fresh name `prefix` + six random letters and
// digits (as mkstemp would), writing it to `path`. Returns true; or false
// with errno set.
bool link_unnamed_file_uniquely(int fd, const std::string& prefix, std::string& path);

// For tests of the fallback: false makes open_unnamed_file fail with
// EOPNOTSUPP, as on a file system without O_TMPFILE. True by default.
void set_unnamed_files_enabled(bool enabled);

}  // namespace admixsweep

#endif
