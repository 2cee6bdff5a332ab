# The sixteen parameters
#
# @return The parameters' symbols in the order of a parameter file, as every
#   table and message prints them.
parameter_symbols <- function() .Call(C_admixsweep_parameter_symbols)

# The entries (1..16) `names` name: a symbol, the symbol without parentheses
# (h1, f01) or theta; 0 for anything else.
parameter_entries <- function(names) {
  .Call(C_admixsweep_parameter_by_name, as.character(names))
}
