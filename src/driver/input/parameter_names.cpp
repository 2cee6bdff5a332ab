/*
 * Translates between entry numbers 1 to 16 and their two spellings, held in parallel tables where
 * entry k sits at index k - 1. The lookup returns 0 for an unknown name, which no entry uses.
 */
#include "driver/input/parameter_names.h"

#include "driver/input/params.h"

namespace admixsweep {

namespace {

// The order must match ParamIndex and kWords, since position alone ties a name to its entry.
const char* const kSymbols[kParameterCount] = {"t",     "g",     "theta", "N",     "p1",    "q1",
                                               "p2",    "q2",    "f0(1)", "f1(1)", "f2(1)", "f0(2)",
                                               "f1(2)", "f2(2)", "h(1)",  "h(2)"};

const char* const kWords[kParameterCount] = {"t",   "g",   "theta", "N",   "p1",  "q1",
                                             "p2",  "q2",  "f01",   "f11", "f21", "f02",
                                             "f12", "f22", "h1",    "h2"};

}  // namespace

const char* parameter_symbol(int k) {
    return kSymbols[k - 1];
}

const char* parameter_word(int k) {
    return kWords[k - 1];
}

int parameter_by_name(const std::string& name) {
    for (int k = 1; k <= kParameterCount; ++k)
        if (name == kSymbols[k - 1] || name == kWords[k - 1]) return k;
    if (name == "\xce\xb8") return kTheta;  // θ in UTF-8, as the pictures and prose write it
    return 0;
}

const std::string& parameter_word_list() {
    static const std::string list = [] {
        std::string s;
        // Entry 1 gets no separator, entry 16 gets " or ", the others ", ".
        for (int k = 1; k <= kParameterCount; ++k)
            s += std::string(k == 1 ? "" : k == kParameterCount ? " or " : ", ") + kWords[k - 1];
        return s;
    }();
    return list;
}

}  // namespace admixsweep
