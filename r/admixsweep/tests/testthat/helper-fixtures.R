# The program's expected values (made by r/make-test-fixtures.py).

fixture <- function(...) test_path("fixtures", ...)

# The sweeps' cases: name, then the options their sweeps take.
sweep_cases <- function() {
  cases <- utils::read.delim(fixture("sweeps", "cases.tsv"), colClasses = "character",
                             na.strings = character())
  split_option <- function(x) if (nzchar(x)) strsplit(x, ";", fixed = TRUE)[[1]] else NULL
  lapply(seq_len(nrow(cases)), function(i) list(
    name = cases$name[[i]], critical = split_option(cases$critical[[i]]),
    alpha = split_option(cases$alpha[[i]]),
    maps = if (cases$maps[[i]] == "all") "all" else split_option(cases$maps[[i]])))
}

# Sweeps a case as the program swept it.
# The warnings the program gives about some of the grids are not the point.
sweep_case <- function(case, threads = 1L, kernel = "auto") {
  quietly(admixsweep:::run_sweep(fixture("sweeps", paste0(case$name, ".txt")), threads = threads,
                         critical = case$critical, alpha = case$alpha, breakdown = TRUE,
                         maps = case$maps, power = FALSE, progress = FALSE, kernel = kernel))
}

# A grid of about 10^13 points: no sweep of it ends before it is stopped.
endless_grid <- function() {
  g <- read_grid(fixture("sweeps", "small.txt"))
  ranges <- as.data.frame(g)
  ranges$count <- c(10L, 10L, 10L, 10L, 10L, 10L, 10L, 10L, 5L, 5L, 5L, 5L, 5L, 5L, 10L, 10L)
  grid(ranges)
}

# `code` with its admixsweep_parameter_warnings muffled.
quietly <- function(code) {
  withCallingHandlers(code, admixsweep_parameter_warning = function(w)
    invokeRestart("muffleWarning"))
}

read_text <- function(path) {
  readChar(path, file.size(path), useBytes = TRUE)
}

# A table the program wrote, every column as its text.
read_table_text <- function(path) {
  utils::read.delim(path, colClasses = "character", na.strings = character(),
                    check.names = FALSE, quote = "")
}

# The program's text of `x` in its tables: the shortest of 15, 16 or 17
# significant digits that reads back as x.
round_trip_text <- function(x) {
  vapply(x, function(v) {
    for (digits in 15:16) {
      text <- sprintf("%.*g", digits, v)
      if (identical(admixsweep:::exact_reals(text), v)) return(text)
    }
    sprintf("%.17g", v)
  }, "")
}

# "%.17g" of each number as C prints it ("nan", "inf", "-inf").
c_number_text <- function(v) {
  ifelse(is.na(v), "nan", ifelse(is.infinite(v), ifelse(v > 0, "inf", "-inf"),
                                 sprintf("%.17g", v)))
}

# `frame`, a table of sweep(), as the program's table prints it.
table_text <- function(frame, columns) {
  out <- list()
  for (name in columns) {
    v <- frame[[name]]
    out[[name]] <- switch(name,
      critical = round_trip_text(v),
      alpha = ifelse(is.na(v), "", round_trip_text(v)),
      proportion = sprintf("%.6f", v),
      value_min = , value_max = , power_mixed = , power_averaged = , power_difference = ,
      disagreement = , max_difference = , min_difference = , false_positive = ,
      nominal = c_number_text(v),
      if (is.double(v)) format(v, scientific = FALSE, trim = TRUE) else as.character(v))
  }
  as.data.frame(out, stringsAsFactors = FALSE, check.names = FALSE)
}

# The members of a run record that say what was swept and what was found
# (not when, where, how fast or by which program).
# The parameter file is named by its base name (the program ran beside it).
record_facts <- function(record) {
  record$parameter_file$path <- basename(record$parameter_file$path)
  record[c("version", "parameter_file", "ranges", "points", "dry_run", "thresholds",
           "processes", "resumed", "segments")]
}
