#include "driver/output/breakdown_output.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "driver/output/breakdown_plot.h"
#include "driver/output/breakdown_tsv.h"

namespace admixsweep {

namespace {

int fail_open(const char* program, const std::string& name, int error) {
    std::fprintf(stderr, "%s: cannot open '%s' for writing: %s\n", program, name.c_str(),
                 std::strerror(error));
    return 1;
}

int fail_write(const char* program, const std::string& name, int error) {
    // A stream can fail without saying why: an I/O error then.
    std::fprintf(stderr, "%s: error writing '%s': %s\n", program, name.c_str(),
                 std::strerror(error != 0 ? error : EIO));
    return 1;
}

// Closes `file`; false (errno set) when the close failed.
bool close(std::FILE*& file) {
    const bool ok = std::fclose(file) == 0;
    file = nullptr;
    return ok;
}

}  // namespace

BreakdownFiles::~BreakdownFiles() {
    if (tsv_) std::fclose(tsv_);
    if (svg_) std::fclose(svg_);
}

int BreakdownFiles::open(const char* program, const std::string& tsv, const std::string& svg) {
    tsv_name_ = tsv;
    svg_name_ = svg;
    if (!tsv.empty() && !(tsv_ = std::fopen(tsv.c_str(), "w")))
        return fail_open(program, tsv, errno);
    if (!svg.empty() && !(svg_ = std::fopen(svg.c_str(), "w"))) {
        const int error = errno;
        if (tsv_) close(tsv_);
        return fail_open(program, svg, error);
    }
    return 0;
}

int BreakdownFiles::write(const char* program, const ParamTable& table, std::int64_t points,
                          const Counts& counts, const LevelTally& tally,
                          const std::vector<CriticalValue>& critical) {
    std::vector<double> values;
    for (const CriticalValue& c : critical) values.push_back(c.value);
    const std::vector<BreakdownRow> rows = breakdown_rows(table, points, tally, values);
    if (tsv_) {
        errno = 0;
        const bool ok = write_breakdown_tsv(tsv_, rows);
        const int error = errno;
        if (!close(tsv_) || !ok) return fail_write(program, tsv_name_, ok ? errno : error);
    }
    if (svg_) {
        errno = 0;
        const bool ok = write_breakdown_svg(svg_, rows, counts, points, critical);
        const int error = errno;
        if (!close(svg_) || !ok) return fail_write(program, svg_name_, ok ? errno : error);
    }
    return 0;
}

}  // namespace admixsweep
