# Grids: read from a parameter file or given as sixteen ranges, checked as
# the program checks them.

# An admixsweep_grid from the outcome of a reading or check (see
# src/r_binding.cpp), after signalling its warnings and, for a grid the
# program refuses, its error. `path` is NULL for a grid given as values.
grid_of <- function(outcome, path) {
  for (i in seq_along(outcome$warning_messages)) {
    line <- outcome$warning_lines[[i]]
    parameter_warning(outcome$warning_messages[[i]], path,
                      if (line > 0) line else NULL)
  }
  e <- outcome$error
  if (!is.null(e)) {
    if (!is.null(e$errno)) file_error(path, e$errno, e$reason)
    parameter_error(e$message, path, if (e$line > 0) e$line else NULL, e$context)
  }
  ranges <- data.frame(parameter = seq_len(16L), symbol = parameter_symbols(),
                       low = outcome$low, high = outcome$high, count = outcome$count,
                       stringsAsFactors = FALSE)
  structure(list(ranges = ranges, points = outcome$points, path = path,
                 bytes = outcome$bytes, sha256 = outcome$sha256),
            class = "admixsweep_grid")
}

read_grid <- function(path) {
  if (!is.character(path) || length(path) != 1L || is.na(path))
    stop("path: expected one file name")
  grid_of(.Call(C_admixsweep_read_file, path), path)
}

# One range (low, high, count) of parameter k from a value a grid takes.
range_of <- function(value, k) {
  what <- sprintf("parameter %d (%s)", k, parameter_symbols()[[k]])
  if (is.list(value)) value <- unlist(value[c("low", "high", "count")])
  if (!is.numeric(value) || length(value) != 3L)
    parameter_error(sprintf("%s: expected c(low, high, count)", what))
  count <- value[[3L]]
  if (is.na(count) || count != trunc(count))
    parameter_error(sprintf("%s: the count must be a whole number, not %s", what,
                            format(count)))
  if (abs(count) > .Machine$integer.max)
    parameter_error(sprintf("%s: count %s does not fit a 32-bit integer", what,
                            format(count, scientific = FALSE)))
  list(low = as.double(value[[1L]]), high = as.double(value[[2L]]),
       count = as.integer(count))
}

# The sixteen ranges of a named list, in file order.
ranges_of_list <- function(ranges) {
  names <- names(ranges)
  if (is.null(names) || any(!nzchar(names)))
    parameter_error("every range needs the name of its parameter")
  entries <- parameter_entries(names)
  unknown <- names[entries == 0L]
  if (length(unknown) > 0L)
    parameter_error(sprintf("unknown parameter '%s' (the parameters are %s)", unknown[[1L]],
                            paste(parameter_symbols(), collapse = ", ")))
  twice <- entries[duplicated(entries)]
  if (length(twice) > 0L)
    parameter_error(sprintf("parameter %d (%s) is given twice", twice[[1L]],
                            parameter_symbols()[[twice[[1L]]]]))
  missing <- setdiff(seq_len(16L), entries)
  if (length(missing) > 0L)
    parameter_error(paste0("missing parameter", if (length(missing) > 1L) "s " else " ",
                           paste(parameter_symbols()[missing], collapse = ", ")))
  lapply(seq_len(16L), function(k) range_of(ranges[[match(k, entries)]], k))
}

# The sixteen ranges of a data.frame with columns parameter, low, high and
# count (a row per parameter; parameter its symbol, alias or number).
ranges_of_frame <- function(frame) {
  columns <- c("parameter", "low", "high", "count")
  absent <- setdiff(columns, names(frame))
  if (length(absent) > 0L)
    parameter_error(sprintf("a grid's data.frame needs the columns %s; missing %s",
                            paste(columns, collapse = ", "), paste(absent, collapse = ", ")))
  parameter <- frame$parameter
  if (is.numeric(parameter)) parameter <- parameter_symbols()[parameter]
  ranges <- lapply(seq_len(nrow(frame)), function(i)
    c(frame$low[[i]], frame$high[[i]], frame$count[[i]]))
  names(ranges) <- as.character(parameter)
  ranges_of_list(ranges)
}

grid <- function(...) {
  args <- list(...)
  ranges <- if (length(args) == 1L && is.null(names(args)) && is.list(args[[1L]]))
    args[[1L]] else args
  ranges <- if (is.data.frame(ranges)) ranges_of_frame(ranges) else ranges_of_list(ranges)
  low <- vapply(ranges, `[[`, 0, "low")
  high <- vapply(ranges, `[[`, 0, "high")
  count <- vapply(ranges, `[[`, 0L, "count")
  grid_of(.Call(C_admixsweep_check_values, low, high, count), NULL)
}

as.data.frame.admixsweep_grid <- function(x, ...) x$ranges

print.admixsweep_grid <- function(x, ...) {
  cat(sprintf("admixsweep grid of %s points%s\n", format(x$points, big.mark = ",",
              scientific = FALSE),
              if (is.null(x$path)) "" else sprintf(" from '%s'", x$path)))
  print(x$ranges, row.names = FALSE)
  invisible(x)
}
