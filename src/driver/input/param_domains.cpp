/*
 * Compares the bounds of one parameter's range with the domain that suits its kind and appends a
 * warning for each bound that falls outside. The values are never altered or rejected, so reading
 * goes on with them as given. Theta has a second, narrower limit with its own wording.
 */
#include "driver/input/param_domains.h"

#include <cmath>

#include "driver/input/diagnostics.h"
#include "driver/input/params.h"

namespace admixsweep {

namespace {

struct Domain {
    double lowest;
    // With this upper end even an infinite value passes the test in check_domain.
    double highest;  // HUGE_VAL: no upper end
    const char* text;
};

Domain domain_of(int k) {
    const Domain unit = {0.0, 1.0, "0 to 1"};
    switch (k) {
        case kG:
        case kP2:
        case kQ2:
            return {0.0, HUGE_VAL, "0 or more"};
        case kTheta:
            return {0.0, 100.0, "0 to 100 percent"};
        case kN:
            return {1.0, HUGE_VAL, "1 or more"};
    }
    // Shares, allele frequencies and penetrances all end here, so an entry with another range
    // needs its own case above.
    return unit;
}

// What the values of parameter k are, for the message.
const char* kind_of(int k) {
    switch (k) {
        case kT:
            return "a share";
        case kG:
            return "a number of generations";
        case kTheta:
            return "a recombination fraction";
        case kN:
            return "a group size";
        case kP1:
        case kQ1:
        case kH1:
        case kH2:
            return "an allele frequency";
        case kP2:
        case kQ2:
            return "a factor of a frequency";
    }
    // Every number without a case above gets this wording.
    return "a penetrance";
}

}  // namespace

// Warnings come in the order low, then high, all at the same `line`.
void check_domain(int k, double low, double high, int count, int line,
                  std::vector<ReadWarning>& warnings) {
    const Domain d = domain_of(k);
    const auto judge = [&](const char* which, double value) {
        if (value >= d.lowest && value <= d.highest) return;  // false for NaN
        warnings.push_back({line, "parameter " + std::to_string(k) + " (" + parameter_symbol(k) +
                                      "): the " + which + " value " + shortest_text(value) +
                                      " is outside the domain of " + kind_of(k) + " (" + d.text +
                                      "); it is used as given"});
    };
    // Two loci are at most unlinked: recombination between them in half the
    // meioses. Above 100 percent the domain warning says more.
    const auto above_half = [&](const char* which, double value) {
        // This range lies inside theta's domain, so a bound draws at most one warning: 50 gives
        // none, 60 this one, and 120 only the domain warning.
        if (k != kTheta || !(value > 50 && value <= 100)) return;
        warnings.push_back({line, "parameter 3 (theta): the " + std::string(which) + " value " +
                                      shortest_text(value) +
                                      " percent is above 50 percent, which no recombination "
                                      "fraction exceeds (unlinked loci recombine in half the "
                                      "meioses); it is used as given"});
    };
    judge("low", low);
    above_half("low", low);
    // With one value the sweep takes the low, so an odd high is not reported. Any other count, 0
    // included, has both bounds checked.
    if (count != 1) {
        judge("high", high);
        above_half("high", high);
    }
}

}  // namespace admixsweep
