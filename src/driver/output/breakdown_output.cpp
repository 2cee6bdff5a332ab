/*
 * Opens, writes and puts in place the files made from the sweep's tally, and computes the rows
 * they print when first asked for them. Control runs from open to write, with discard as the way
 * back from a failure in either. The list of open files is the state they share: open fills it,
 * write walks it in three passes (content, close, commit), and discard empties it.
 */
#include "driver/output/breakdown_output.h"

#include <cerrno>

namespace admixsweep {

namespace {

int fail(const char* program, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
}

// The errno of a failed writer, or 0 when it succeeded.
int write_status(bool ok, int error) {
    // A failure that left errno at 0 becomes EIO, since 0 is kept for success.
    return ok ? 0 : (error != 0 ? error : EIO);
}

}  // namespace

const std::vector<BreakdownRow>& TalliedContent::rows() const {
    if (!rows_) rows_ = breakdown_rows(table, points, tally, critical);
    return *rows_;
}

const std::vector<MapRow>& TalliedContent::map_rows() const {
    // Qualified because the member of the same name hides the free function here.
    if (!map_rows_) map_rows_ = admixsweep::map_rows(table, points, tally, critical);
    return *map_rows_;
}

int BreakdownFiles::open(const char* program, const std::vector<TalliedTarget>& targets) {
    discard();
    std::string error;
    for (const TalliedTarget& target : targets) {
        if (target.path.empty()) continue;
        files_.push_back(std::make_unique<File>());
        files_.back()->write = target.write;
        if (files_.back()->file.open(target.path, error)) continue;
        // Taken before discard(), whose own calls may change errno.
        const bool interrupted = errno == EINTR;
        discard();
        return interrupted ? 1 : fail(program, error);
    }
    return 0;
}

bool BreakdownFiles::wanted() const {
    for (const auto& f : files_)
        if (f->file.pending()) return true;
    return false;
}

int BreakdownFiles::write(const char* program, const TalliedContent& content) {
    std::vector<int> errors;
    for (const auto& f : files_) {
        int error = 0;
        if (f->file.pending()) {
            errno = 0;
            const bool ok = f->write(f->file.stream(), content);
            error = write_status(ok, errno);
        }
        // Pushed for a file that is not pending too, so that errors[i] stays with files_[i].
        errors.push_back(error);
    }
    // All whole before any replaces an earlier file.
    std::string error;
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (files_[i]->file.pending() && !files_[i]->file.close(error, errors[i])) {
            discard();
            return fail(program, error);
        }
    for (const auto& f : files_)
        if (f->file.pending() && !f->file.commit(error)) {
            discard();
            return fail(program, error);
        }
    return 0;
}

void BreakdownFiles::discard() {
    for (const auto& f : files_) f->file.discard();
    files_.clear();
}

}  // namespace admixsweep
