#include "driver/output/breakdown_output.h"

#include <cerrno>
#include <vector>

#include "driver/output/breakdown_plot.h"
#include "driver/output/breakdown_tsv.h"

namespace admixsweep {

namespace {

int fail(const char* program, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
}

// The errno of a failed writer, or 0 when it succeeded.
int write_status(bool ok, int error) {
    return ok ? 0 : (error != 0 ? error : EIO);
}

}  // namespace

int BreakdownFiles::open(const char* program, const std::string& tsv, const std::string& svg) {
    std::string error;
    const bool ok =
        (tsv.empty() || tsv_.open(tsv, error)) && (svg.empty() || svg_.open(svg, error));
    if (ok) return 0;
    const bool interrupted = errno == EINTR;
    discard();
    return interrupted ? 1 : fail(program, error);
}

int BreakdownFiles::write(const char* program, const ParamTable& table, std::int64_t points,
                          const Counts& counts, const LevelTally& tally,
                          const std::vector<CriticalValue>& critical,
                          const Provenance& provenance) {
    std::vector<double> values;
    for (const CriticalValue& c : critical) values.push_back(c.value);
    const std::vector<BreakdownRow> rows = breakdown_rows(table, points, tally, values);
    int tsv_error = 0, svg_error = 0;
    if (tsv_.pending()) {
        errno = 0;
        const bool ok = write_breakdown_tsv(tsv_.stream(), rows);
        tsv_error = write_status(ok, errno);
    }
    if (svg_.pending()) {
        errno = 0;
        const bool ok =
            write_breakdown_svg(svg_.stream(), rows, counts, points, critical, provenance);
        svg_error = write_status(ok, errno);
    }
    // Both whole before either replaces an earlier file.
    std::string error;
    if ((tsv_.pending() && !tsv_.close(error, tsv_error)) ||
        (svg_.pending() && !svg_.close(error, svg_error)) ||
        (tsv_.pending() && !tsv_.commit(error)) || (svg_.pending() && !svg_.commit(error))) {
        discard();
        return fail(program, error);
    }
    return 0;
}

void BreakdownFiles::discard() {
    tsv_.discard();
    svg_.discard();
}

}  // namespace admixsweep
