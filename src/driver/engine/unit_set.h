#ifndef ADMIXSWEEP_UNIT_SET_H
#define ADMIXSWEEP_UNIT_SET_H

// A set of work units (sweep_plan.h numbers them 0..U-1) as sorted, disjoint
// ranges, such as the units a sweep has completed so far.

#include <cstdint>
#include <vector>

namespace admixsweep {

// The units first..last-1.
struct UnitSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

class UnitSet {
  public:
    // Adds the units first..last-1 (nothing when last <= first), joining
    // spans that overlap or touch.
    void add(std::int64_t first, std::int64_t last);

    // The spans in increasing order, none empty, with gaps between them.
    const std::vector<UnitSpan>& spans() const { return spans_; }

    // Number of units in the set.
    std::int64_t size() const;

    // The units of 0..units-1 that are not in the set, as spans in
    // increasing order.
    std::vector<UnitSpan> complement(std::int64_t units) const;

    // True when every span lies within 0..units-1.
    bool within(std::int64_t units) const;

    bool operator==(const UnitSet& other) const;

  private:
    std::vector<UnitSpan> spans_;
};

}  // namespace admixsweep

#endif
