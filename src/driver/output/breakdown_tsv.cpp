#include "driver/output/breakdown_tsv.h"

#include <cmath>
#include <string>

#include "driver/input/params.h"

namespace admixsweep {

bool write_count_columns(std::FILE* out, double critical, double alpha, std::int64_t points,
                         const DirectionCounts& c) {
    const std::string level = std::isnan(alpha) ? "" : round_trip_text(alpha);
    return std::fprintf(out, "%s\t%lld\t%lld\t%lld\t%lld\t%lld\t%.6f\t%s\n",
                        round_trip_text(critical).c_str(), static_cast<long long>(points),
                        static_cast<long long>(c.discordant), static_cast<long long>(c.spurious),
                        static_cast<long long>(c.masked), static_cast<long long>(c.undefined),
                        static_cast<double>(c.discordant) / static_cast<double>(points),
                        level.c_str()) >= 0;
}

bool write_breakdown_tsv(std::FILE* out, const std::vector<BreakdownRow>& rows) {
    if (std::fputs("parameter\tsymbol\tindex\tvalue\tvalue_min\tvalue_max\tcritical\tpoints\t"
                   "discordant\tspurious\tmasked\tundefined\tproportion\talpha\n",
                   out) < 0)
        return false;
    for (const BreakdownRow& r : rows) {
        const std::string low = r.value.number ? format_number("%.17g", r.value.min) : "nan";
        const std::string high = r.value.number ? format_number("%.17g", r.value.max) : "nan";
        if (std::fprintf(out, "%d\t%s\t%d\t%s\t%s\t%s\t", r.parameter,
                         parameter_symbol(r.parameter), static_cast<int>(r.index),
                         value_text(r.value).c_str(), low.c_str(), high.c_str()) < 0 ||
            !write_count_columns(out, r.critical, r.alpha, r.points, r.counts))
            return false;
    }
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace admixsweep
