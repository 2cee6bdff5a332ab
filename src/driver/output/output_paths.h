#ifndef ADMIXSWEEP_OUTPUT_PATHS_H
#define ADMIXSWEEP_OUTPUT_PATHS_H

// Checks, before anything is written, that no output would land on the
// parameter file or on another output.

#include <string>
#include <vector>

namespace admixsweep {

// One output a run will write: what it is, for messages ("--breakdown file"),
// and its path as given. An empty path asks for no file.
struct NamedOutput {
    std::string what;
    std::string path;
};

// The first clash among the outputs, as a one-line message naming both paths
// and what they are; "" when there is none.
// - An output is the parameter file when both exist and are the same regular
//   file (device and inode: another spelling, a symbolic or a hard link).
// - Two outputs are the same file when both exist and are one regular file,
//   or when neither exists and both name the same entry of one directory (the
//   parent's device and inode and the last component). Existing devices and
//   FIFOs (/dev/null) may take several outputs: they are written directly.
// Paths that cannot be examined (a missing directory) clash with nothing:
// opening them fails later with its own message. Only reads file metadata.
std::string output_clash(const std::string& parameter_file,
                         const std::vector<NamedOutput>& outputs);

}  // namespace admixsweep

#endif
