#include "driver/output/output_paths.h"

#include <sys/stat.h>

namespace admixsweep {

namespace {

// What a path names on the file system: an existing file by its device and
// inode, a file yet to be made by its directory's and its last component.
struct Identity {
    bool known = false;   // false: the path cannot be examined
    bool exists = false;  // the file exists (dev, ino are its own)
    bool regular = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;  // last component, when the file does not exist
};

Identity identify(const std::string& path) {
    Identity id;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        id.known = id.exists = true;
        id.regular = S_ISREG(info.st_mode);
        id.dev = info.st_dev;
        id.ino = info.st_ino;
        return id;
    }
    const std::string::size_type slash = path.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    id.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (id.name.empty() || stat(dir.c_str(), &info) != 0) return id;
    id.known = true;
    id.dev = info.st_dev;
    id.ino = info.st_ino;
    return id;
}

bool same_file(const Identity& a, const Identity& b) {
    if (!a.known || !b.known || a.exists != b.exists) return false;
    if (a.exists) return a.regular && b.regular && a.dev == b.dev && a.ino == b.ino;
    return a.dev == b.dev && a.ino == b.ino && a.name == b.name;
}

std::string quoted(const NamedOutput& output) {
    return "the " + output.what + " '" + output.path + "'";
}

}  // namespace

OutputClash output_clash(const std::string& parameter_file,
                         const std::vector<NamedOutput>& outputs) {
    const Identity input = identify(parameter_file);
    std::vector<Identity> ids;
    for (const NamedOutput& output : outputs) {
        ids.push_back(output.path.empty() ? Identity() : identify(output.path));
        const Identity& id = ids.back();
        if (input.exists && same_file(id, input)) {
            if (output.checkpoint)
                return {"the checkpoint file '" + output.path + "' would be the parameter file",
                        true};
            return {quoted(output) + " is the parameter file '" + parameter_file +
                        "'; writing it would destroy the input",
                    false};
        }
        for (std::size_t j = 0; j + 1 < ids.size(); ++j) {
            if (!same_file(ids[j], id)) continue;
            if (output.checkpoint || outputs[j].checkpoint) {
                // Named from the checkpoint's side: the later one when both are.
                const NamedOutput& mine = output.checkpoint ? output : outputs[j];
                const NamedOutput& other = output.checkpoint ? outputs[j] : output;
                return {"the checkpoint file '" + mine.path + "' would be " +
                            (other.checkpoint ? quoted(other) : "the " + other.what),
                        true};
            }
            return {quoted(output) + " and " + quoted(outputs[j]) +
                        " are the same file; each output needs a file of its own",
                    false};
        }
    }
    return {};
}

}  // namespace admixsweep
