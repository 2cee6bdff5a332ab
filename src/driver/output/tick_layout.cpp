/*
 * Works out label placement and label text from numbers and strings alone, without drawing.
 * label_step thins the labels of an axis by trying steps with fits, labels_overlap compares all
 * pairs, and short_range_text and wrap_text shorten or break the text itself.
 */
#include "driver/output/tick_layout.h"

#include <cmath>

#include "driver/output/text_metrics.h"

namespace admixsweep {

namespace {

bool fits(const std::vector<double>& at, const std::vector<double>& extent, double gap,
          std::size_t step) {
    // Centres must be half of both extents plus the gap apart: extents 8 and 10 with gap 0.5 need
    // 9.5.
    for (std::size_t i = step; i < at.size(); i += step)
        if (std::fabs(at[i] - at[i - step]) < (extent[i] + extent[i - step]) / 2 + gap)
            return false;
    return true;
}

}  // namespace

std::size_t label_step(const std::vector<double>& at, const std::vector<double>& extent,
                       double gap) {
    // Ends at at.size() at the latest, where label 0 stands alone.
    std::size_t step = 1;
    while (step < at.size() && !fits(at, extent, gap, step)) ++step;
    return step;
}

bool labels_overlap(const std::vector<double>& at, const std::vector<double>& extent, double gap) {
    for (std::size_t i = 0; i < at.size(); ++i)
        for (std::size_t j = i + 1; j < at.size(); ++j)
            if (std::fabs(at[i] - at[j]) < (extent[i] + extent[j]) / 2 + gap) return true;
    return false;
}

std::string short_range_text(const ValueRange& v) {
    if (!v.number || v.nan) return value_text(v);
    const std::string lo = format_number("%.3g", v.min);
    if (v.single()) return lo;
    const std::string hi = format_number("%.3g", v.max);
    // Different ends can print alike: 0.12341 and 0.12342 both give "0.123", shown once.
    return lo == hi ? lo : lo + "\xe2\x80\x93" + hi;
}

std::vector<std::string> wrap_text(const std::string& text, double width, double size,
                                   FontWeight weight) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && text_width(longer, size, weight) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        start = end + 1;
    }
    // Empty text gives one empty line, so the result has at least one element.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

}  // namespace admixsweep
