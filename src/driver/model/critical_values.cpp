/*
 * Builds a list of distinct critical values, starting from two fixed thresholds and extended from
 * text that gives either a value or a significance level. Both routes parse and range-check the
 * text first; a level is then turned into a chi-square point with one degree of freedom, and both
 * end in the same duplicate and size check.
 */
#include "driver/model/critical_values.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace admixsweep {

namespace {

// `text` as a double: the whole text must be a number (strtod's syntax, no
// surrounding blanks). Overflow gives an infinity, which the callers refuse.
bool parse_real(const std::string& text, double& x) {
    // strtod skips leading blanks itself, so they are refused here; trailing ones fail the end
    // test below.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    // Cleared because underflowed_to_zero reads errno afterwards; no other library call may come
    // between the two.
    errno = 0;
    x = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// Whether the last parse_real read a number above 0 too close to 0 for a
// double, which strtod gives as 0 (1e-400).
bool underflowed_to_zero(double x) {
    return x == 0 && errno == ERANGE && !std::signbit(x);
}

}  // namespace

bool chisq1_upper_point(double alpha, double& c) {
    // Written as a negation so that NaN is refused too.
    if (!(alpha > 0 && alpha < 1)) return false;
    try {
        // The complement works from the upper tail directly, which keeps precision for a tiny
        // alpha where 1 - alpha would round to 1.
        const double x = boost::math::quantile(
            boost::math::complement(boost::math::chi_squared_distribution<double>(1), alpha));
        if (!(x > 0) || !std::isfinite(x)) return false;
        c = x;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

CriticalValues::CriticalValues() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN in the second field marks a value that was not derived from a level.
    list_ = {{kThreshold5, nan}, {kThreshold1, nan}};
}

std::vector<double> CriticalValues::values() const {
    std::vector<double> v;
    for (const CriticalValue& c : list_) v.push_back(c.value);
    return v;
}

bool CriticalValues::add(CriticalValue v, std::string& error) {
    // A repeat succeeds even when the list is full, and the earlier entry keeps its own level.
    // Equality is exact: level 0.05 gives about 3.84146, which joins the list beside 3.8414.
    for (const CriticalValue& c : list_)
        if (c.value == v.value) return true;
    if (list_.size() >= static_cast<std::size_t>(kMaxCriticalValues)) {
        error = "too many critical values (at most " + std::to_string(kMaxCriticalValues - 2) +
                " besides 3.8414 and 6.6345)";
        return false;
    }
    list_.push_back(v);
    return true;
}

bool CriticalValues::add_value(const std::string& text, std::string& error) {
    double x = 0;
    const bool parsed = parse_real(text, x);
    if (parsed && underflowed_to_zero(x)) {
        error = "invalid critical value '" + text +
                "' (too close to 0 to be represented; expected a finite number above 0)";
        return false;
    }
    if (!parsed || !std::isfinite(x) || !(x > 0)) {
        error = "invalid critical value '" + text + "' (expected a finite number above 0)";
        return false;
    }
    return add({x, std::numeric_limits<double>::quiet_NaN()}, error);
}

bool CriticalValues::add_alpha(const std::string& text, std::string& error) {
    double a = 0, c = 0;
    const bool parsed = parse_real(text, a);
    if (parsed && underflowed_to_zero(a)) {
        error = "invalid significance level '" + text +
                "' (too close to 0 to be represented; expected a number above 0 and below 1)";
        return false;
    }
    if (!parsed || !(a > 0 && a < 1)) {
        error = "invalid significance level '" + text + "' (expected a number above 0 and below 1)";
        return false;
    }
    if (!chisq1_upper_point(a, c)) {
        error = "significance level '" + text + "' gives no critical value above 0";
        return false;
    }
    return add({c, a}, error);
}

}  // namespace admixsweep
