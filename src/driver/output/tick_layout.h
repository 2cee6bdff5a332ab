#ifndef ADMIXSWEEP_TICK_LAYOUT_H
#define ADMIXSWEEP_TICK_LAYOUT_H

// Where the pictures put their labels so that none overlaps another: which
// ticks of an axis carry a label, short labels for ranges of values, and
// text broken into lines that fit a width.

#include <cstddef>
#include <string>
#include <vector>

#include "driver/output/breakdown.h"
#include "driver/output/text_metrics.h"

namespace admixsweep {

// The room between two neighbouring labels, in units of the font size.
constexpr double kLabelGap = 0.5;

// Labels along an axis: label i is centred at at[i] (ascending or
// descending) and takes extent[i] along the axis. Returns the smallest step
// k >= 1 such that the labels at indices 0, k, 2k, ... leave at least `gap`
// between neighbours (a lone label always fits: the result is at most
// at.size(), and 1 for no label).
std::size_t label_step(const std::vector<double>& at, const std::vector<double>& extent,
                       double gap);

// Whether any two of the labels (centred at at[i], taking extent[i]) come
// nearer than `gap` to each other, in any order.
bool labels_overlap(const std::vector<double>& at, const std::vector<double>& extent, double gap);

// A label for a range of values: its ends in %g at 3 significant digits
// joined by an en dash ("0.0133\u20130.2"), or one value when the range holds one;
// a text value as it is.
std::string short_range_text(const ValueRange& v);

// `text` broken at spaces into lines no wider than `width` at font size
// `size` in `weight` (a word wider than `width` has a line of its own).
std::vector<std::string> wrap_text(const std::string& text, double width, double size,
                                   FontWeight weight = FontWeight::regular);

}  // namespace admixsweep

#endif
