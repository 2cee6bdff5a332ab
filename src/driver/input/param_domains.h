#ifndef ADMIXSWEEP_PARAM_DOMAINS_H
#define ADMIXSWEEP_PARAM_DOMAINS_H

// The natural domain of each parameter of the file, for warnings: a value
// outside it is still used as given (the sweep's rules do not judge values),
// but it is most often a typo, such as 09 for 0.9 or 5 for 0.05.

#include <string>
#include <vector>

namespace admixsweep {

// A remark about the parameter file that does not stop the run: the 1-based
// line and a message without file name or line.
struct ReadWarning {
    int line;
    std::string message;
};

// Appends to `warnings` one warning, at `line`, for each of `low` and `high`
// of parameter k (1..16) that lies outside its domain, the values as written
// in the file (θ in percent):
//   t, p1, q1, the six penetrances, h(1), h(2): 0 to 1;  θ: 0 to 100;
//   N: 1 or more;  g, and the factors of p2 and q2: 0 or more.
// NaN lies outside every domain. A θ above 50 percent (and at most 100) is
// inside it but no recombination fraction: one warning for each such value.
// The high is not judged when `count` is 1 (the grid then holds the low alone).
void check_domain(int k, double low, double high, int count, int line,
                  std::vector<ReadWarning>& warnings);

}  // namespace admixsweep

#endif
