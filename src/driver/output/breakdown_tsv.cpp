#include "driver/output/breakdown_tsv.h"

#include <string>

#include "driver/input/params.h"

namespace admixsweep {

bool write_breakdown_tsv(std::FILE* out, const std::vector<BreakdownRow>& rows) {
    if (std::fputs("parameter\tsymbol\tindex\tvalue\tvalue_min\tvalue_max\tpoints\t"
                   "discordant_5\tdiscordant_1\tproportion_5\tproportion_1\n",
                   out) < 0)
        return false;
    for (const BreakdownRow& r : rows) {
        const double n = static_cast<double>(r.points);
        const std::string low = r.value.number ? format_number("%.17g", r.value.min) : "nan";
        const std::string high = r.value.number ? format_number("%.17g", r.value.max) : "nan";
        if (std::fprintf(out, "%d\t%s\t%d\t%s\t%s\t%s\t%lld\t%lld\t%lld\t%.6f\t%.6f\n", r.parameter,
                         parameter_symbol(r.parameter), static_cast<int>(r.index),
                         value_text(r.value).c_str(), low.c_str(), high.c_str(),
                         static_cast<long long>(r.points), static_cast<long long>(r.at5),
                         static_cast<long long>(r.at1), static_cast<double>(r.at5) / n,
                         static_cast<double>(r.at1) / n) < 0)
            return false;
    }
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace admixsweep
