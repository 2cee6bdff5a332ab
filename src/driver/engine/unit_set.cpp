/*
 * Keeps a set of units as sorted half-open spans with a gap between neighbours; add() restores
 * that form on each call, and the other methods rely on it.
 */
#include "driver/engine/unit_set.h"

#include <algorithm>

namespace admixsweep {

void UnitSet::add(std::int64_t first, std::int64_t last) {
    if (last <= first) return;
    // The spans that overlap or touch [first, last) are replaced by their union.
    auto lo = std::lower_bound(spans_.begin(), spans_.end(), first,
                               [](const UnitSpan& s, std::int64_t v) { return s.last < v; });
    // Adding [5, 8) to {[2, 5), [9, 12)} takes in only the first span, which ends exactly at 5,
    // and leaves {[2, 8), [9, 12)}.
    auto hi = lo;
    while (hi != spans_.end() && hi->first <= last) {
        first = std::min(first, hi->first);
        last = std::max(last, hi->last);
        ++hi;
    }
    // Erasing invalidates lo and hi, so the insertion uses the returned position, which keeps the
    // order.
    const auto at = spans_.erase(lo, hi);
    spans_.insert(at, UnitSpan{first, last});
}

std::int64_t UnitSet::size() const {
    std::int64_t n = 0;
    for (const UnitSpan& s : spans_) n += s.last - s.first;
    return n;
}

// For {[2, 5), [9, 12)} and 10 units this gives [0, 2) and [5, 9); at ends at 12, so no tail
// follows.
std::vector<UnitSpan> UnitSet::complement(std::int64_t units) const {
    std::vector<UnitSpan> out;
    std::int64_t at = 0;
    for (const UnitSpan& s : spans_) {
        if (s.first >= units) break;
        if (s.first > at) out.push_back({at, s.first});
        at = std::max(at, s.last);
    }
    if (at < units) out.push_back({at, units});
    return out;
}

bool UnitSet::within(std::int64_t units) const {
    return spans_.empty() || (spans_.front().first >= 0 && spans_.back().last <= units);
}

// Touching spans are joined, so equal sets have equal spans whatever the order of adding.
bool UnitSet::operator==(const UnitSet& other) const {
    if (spans_.size() != other.spans_.size()) return false;
    for (std::size_t i = 0; i < spans_.size(); ++i)
        if (spans_[i].first != other.spans_[i].first || spans_[i].last != other.spans_[i].last)
            return false;
    return true;
}

}  // namespace admixsweep
