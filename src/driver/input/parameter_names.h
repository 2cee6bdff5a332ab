#ifndef ADMIXSWEEP_PARAMETER_NAMES_H
#define ADMIXSWEEP_PARAMETER_NAMES_H

// The names of the sixteen entries of the parameter file, in one place: the
// symbol every message, table and record prints, the spelling that needs no
// shell quoting (for options such as --map, and for the Python and R
// interfaces), and the lookup that accepts either. They live with the
// reading of the file because its messages name entries too; every layer
// above uses them from here.

#include <string>

namespace admixsweep {

// Short ASCII symbol of entry k (1..16), as used in messages and outputs:
// "t", "g", "theta", "N", "p1", "q1", "p2", "q2", "f0(1)", ..., "h(2)".
const char* parameter_symbol(int k);

// The spelling of entry k (1..16) that needs no shell quoting: the symbol
// with its parentheses dropped ("f0(1)" -> "f01", "h(2)" -> "h2").
const char* parameter_word(int k);

// The entry k (1..16) that `name` names: its symbol, its word, or θ (UTF-8)
// for theta. 0 for anything else (comparison is exact: no case folding, no
// trimming).
int parameter_by_name(const std::string& name);

// The words of every entry in file order, separated by ", " with "or"
// before the last: "t, g, theta, ..., h1 or h2" (for messages that list
// what a name may be).
const std::string& parameter_word_list();

}  // namespace admixsweep

#endif
