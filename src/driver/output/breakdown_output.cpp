#include "driver/output/breakdown_output.h"

#include <cerrno>
#include <vector>

#include "driver/output/breakdown_plot.h"
#include "driver/output/breakdown_tsv.h"
#include "driver/output/maps_plot.h"
#include "driver/output/maps_tsv.h"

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

int BreakdownFiles::open(const char* program, const std::string& tsv, const std::string& svg,
                         const std::string& maps_tsv, const std::string& maps_svg) {
    std::string error;
    const bool ok = (tsv.empty() || tsv_.open(tsv, error)) &&
                    (svg.empty() || svg_.open(svg, error)) &&
                    (maps_tsv.empty() || maps_tsv_.open(maps_tsv, error)) &&
                    (maps_svg.empty() || maps_svg_.open(maps_svg, error));
    if (ok) return 0;
    const bool interrupted = errno == EINTR;
    discard();
    return interrupted ? 1 : fail(program, error);
}

int BreakdownFiles::write(const char* program, const ParamTable& table, std::int64_t points,
                          const Counts& counts, const LevelTally& tally,
                          const std::vector<CriticalValue>& critical,
                          const Provenance& provenance) {
    const std::vector<BreakdownRow> rows = breakdown_rows(table, points, tally, critical);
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
    int maps_tsv_error = 0, maps_svg_error = 0;
    if (maps_tsv_.pending() || maps_svg_.pending()) {
        const std::vector<MapRow> map = map_rows(table, points, tally, critical);
        if (maps_tsv_.pending()) {
            errno = 0;
            const bool ok = write_maps_tsv(maps_tsv_.stream(), map);
            maps_tsv_error = write_status(ok, errno);
        }
        if (maps_svg_.pending()) {
            errno = 0;
            const bool ok = write_maps_svg(maps_svg_.stream(), map, points, critical, provenance);
            maps_svg_error = write_status(ok, errno);
        }
    }
    // All whole before any replaces an earlier file.
    std::string error;
    OutputFile* files[] = {&tsv_, &svg_, &maps_tsv_, &maps_svg_};
    const int errors[] = {tsv_error, svg_error, maps_tsv_error, maps_svg_error};
    for (int i = 0; i < 4; ++i)
        if (files[i]->pending() && !files[i]->close(error, errors[i])) {
            discard();
            return fail(program, error);
        }
    for (OutputFile* f : files)
        if (f->pending() && !f->commit(error)) {
            discard();
            return fail(program, error);
        }
    return 0;
}

void BreakdownFiles::discard() {
    tsv_.discard();
    svg_.discard();
    maps_tsv_.discard();
    maps_svg_.discard();
}

}  // namespace admixsweep
