#ifndef ADMIXSWEEP_CRITICAL_VALUES_H
#define ADMIXSWEEP_CRITICAL_VALUES_H

// The critical values a run counts at: 3.8414 and 6.6345 always first, then
// the ones a study adds, given directly or as a significance level whose
// critical value is the upper point of chi-square with one degree of freedom.

#include <string>
#include <vector>

#include "driver/model/thresholds.h"

namespace admixsweep {

struct CriticalValue {
    double value;  // finite, > 0
    double alpha;  // the level it was computed from; NaN when given as a value
};

// The upper-`alpha` point of chi-square with one degree of freedom: the c with
// P(X > c) = alpha, to full double precision (Boost.Math). Domain 0 < alpha < 1;
// returns false (and leaves `c` alone) outside it, or when the result is not a
// finite number above 0 (alpha so close to 1 that c underflows to 0).
bool chisq1_upper_point(double alpha, double& c);

// The run's critical values, in order: 3.8414, 6.6345, then each value added
// that is not already in the list. A value equal to an earlier one adds
// nothing (its rows would repeat that value's rows): the first keeps its
// place and its alpha.
class CriticalValues {
  public:
    CriticalValues();

    // Adds the value of "--critical `text`": a decimal or hexadecimal number,
    // finite and above 0. False with `error` set (one line, no program name)
    // when it is not one, or when the list is full (kMaxCriticalValues).
    bool add_value(const std::string& text, std::string& error);

    // Adds the critical value of "--alpha `text`": a number strictly between 0
    // and 1. Fails as add_value does.
    bool add_alpha(const std::string& text, std::string& error);

    const std::vector<CriticalValue>& list() const { return list_; }

    // The values alone, in order.
    std::vector<double> values() const;

    // True when some value was added beyond the two specified ones.
    bool extended() const { return list_.size() > 2; }

  private:
    bool add(CriticalValue v, std::string& error);
    std::vector<CriticalValue> list_;
};

}  // namespace admixsweep

#endif
