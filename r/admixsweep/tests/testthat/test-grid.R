# grid(): the sixteen ranges from a list or a data.frame, by symbol or
# alias, give exactly the grid and the sweep of the same ranges in a file.

example_path <- function() system.file("extdata", "parameter.txt", package = "admixsweep")

example_ranges <- function() {
  g <- read_grid(example_path())
  stats::setNames(lapply(seq_len(16), function(k)
    c(g$ranges$low[[k]], g$ranges$high[[k]], g$ranges$count[[k]])), g$ranges$symbol)
}

aliases <- c("t", "g", "theta", "N", "p1", "q1", "p2", "q2", "f01", "f11", "f21", "f02",
             "f12", "f22", "h1", "h2")

test_that("a grid from a list, by symbol or alias, or a data.frame sweeps as the file", {
  from_file <- sweep(example_path(), threads = 2, breakdown = TRUE, maps = "h1:h2",
                     progress = FALSE)
  by_symbol <- example_ranges()
  by_alias <- stats::setNames(by_symbol, aliases)
  frame <- as.data.frame(read_grid(example_path()))[c("parameter", "low", "high", "count")]
  shuffled <- frame[rev(seq_len(16)), ]
  shuffled$parameter <- rev(aliases)
  for (g in list(grid(by_symbol), grid(by_alias), grid(rev(by_alias)), grid(frame),
                 grid(shuffled), do.call(grid, by_alias),
                 grid(lapply(by_symbol, function(r) list(low = r[[1]], high = r[[2]],
                                                           count = r[[3]]))))) {
    expect_identical(g$ranges, read_grid(example_path())$ranges)
    expect_null(g$path)
    r <- sweep(g, threads = 2, breakdown = TRUE, maps = "h1:h2", progress = FALSE)
    for (member in c("points", "thresholds", "breakdown", "maps", "report_line"))
      expect_identical(r[[member]], from_file[[member]])
    expect_identical(r$record$ranges, from_file$record$ranges)
    expect_identical(r$record$parameter_file$path, "")
  }
})

test_that("a grid from values is named in the record by the digest of its file text", {
  a <- sweep(grid(example_ranges()), progress = FALSE)$record$parameter_file
  ranges <- example_ranges()
  ranges$t[[2]] <- 0.8
  b <- sweep(grid(ranges), progress = FALSE)$record$parameter_file
  expect_match(a$sha256, "^[0-9a-f]{64}$")
  expect_false(identical(a$sha256, b$sha256))
  expect_gt(a$bytes, 0)
})

test_that("grid() refuses ranges it cannot make sixteen of", {
  ranges <- example_ranges()
  cases <- list(
    list(ranges[-3], "^missing parameter theta$"),
    list(ranges[-(3:4)], "^missing parameters theta, N$"),
    list(c(ranges, list(h1 = c(0, 1, 2))), "^parameter 15 \\(h\\(1\\)\\) is given twice$"),
    list(c(ranges[-1], list(tt = c(0, 1, 2))), "^unknown parameter 'tt' \\(the parameters are t, g, theta"),
    list(unname(ranges), "every range needs the name of its parameter"),
    list(replace(ranges, "N", list(c(1, 2))), "^parameter 4 \\(N\\): expected c\\(low, high, count\\)$"),
    list(replace(ranges, "N", list(c(1, 2, 2.5))), "^parameter 4 \\(N\\): the count must be a whole number, not 2.5$"),
    list(replace(ranges, "N", list(c(1, 2, 2^31))), "^parameter 4 \\(N\\): count 2147483648 does not fit a 32-bit integer$"),
    list(replace(ranges, "N", list(c(1, 2, NA))), "^parameter 4 \\(N\\): the count must be a whole number"))
  for (case in cases)
    expect_error(grid(case[[1]]), case[[2]], class = "admixsweep_parameter_error")
  frame <- as.data.frame(read_grid(example_path()))
  expect_error(grid(frame[c("parameter", "low", "high")]),
               "needs the columns parameter, low, high, count; missing count",
               class = "admixsweep_parameter_error")
})

test_that("a grid from values whose levels overflow to NaN sweeps as the file", {
  g <- quietly(read_grid(fixture("sweeps", "nan.txt")))
  from_file <- quietly(sweep(g, breakdown = TRUE, progress = FALSE))
  expect_true(anyNA(from_file$breakdown$value_min))
  r <- quietly(sweep(grid(as.data.frame(g)), breakdown = TRUE, progress = FALSE))
  expect_identical(r$report_line, read_text(fixture("sweeps", "nan.report")))
  expect_identical(r$breakdown, from_file$breakdown)
})
