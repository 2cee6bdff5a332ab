#ifndef ADMIXSWEEP_OUTPUT_PATHS_H
#define ADMIXSWEEP_OUTPUT_PATHS_H

// Checks, before anything is written, that no output would land on the
// parameter file or on another output.

#include <string>
#include <vector>

namespace admixsweep {

// One output a run will write: what it is, for messages ("--breakdown file"),
// and its path as given. An empty path asks for no file. The files of a
// checkpoint (replaced by renames and removed at the end) are outputs too.
struct NamedOutput {
    std::string what;
    std::string path;
    bool checkpoint = false;  // one of the checkpoint's files
};

// The first clash found, and whether a checkpoint file is in it.
struct OutputClash {
    std::string message;  // "" when there is none
    bool checkpoint = false;
};

// The first clash among the outputs (each against the parameter file, then
// against the outputs before it in the list), as a one-line message:
// - "the <what> '<path>' is the parameter file '<name>'; writing it would
//   destroy the input", or "the <what> '<path>' and the <what> '<path>' are
//   the same file; each output needs a file of its own";
// - when a checkpoint file is one of the two, "the checkpoint file '<path>'
//   would be the parameter file" (or "the <what>" of the other output, or
//   "the checkpoint file '<path>'" of the earlier when both are).
// - An output is the parameter file when both exist and are the same regular
//   file (device and inode: another spelling, a symbolic or a hard link).
// - Two outputs are the same file when both exist and are one regular file,
//   or when neither exists and both name the same entry of one directory (the
//   parent's device and inode and the last component). Existing devices and
//   FIFOs (/dev/null) may take several outputs: they are written directly.
// Paths that cannot be examined (a missing directory) clash with nothing:
// opening them fails later with its own message. Only reads file metadata.
OutputClash output_clash(const std::string& parameter_file,
                         const std::vector<NamedOutput>& outputs);

}  // namespace admixsweep

#endif
