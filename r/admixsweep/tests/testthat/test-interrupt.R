# The sweep runs on worker threads while the R thread watches it: an
# interrupt stops it and is R's own, an error in the progress callback stops
# it and propagates, and R is usable afterwards. The interrupt is sent from
# the progress callback, once the sweep is known to be running
# (endless_grid(): helper-fixtures.R).

small_sweep_works <- function() {
  r <- sweep(fixture("sweeps", "small.txt"), threads = 2, progress = FALSE)
  identical(r$report_line, read_text(fixture("sweeps", "small.report")))
}

test_that("an interrupt stops the sweep and is signalled as R's interrupt", {
  skip_on_os("windows")
  g <- endless_grid()
  seen <- NULL
  outcome <- tryCatch(
    sweep(g, threads = 2, progress = function(done, total) {
      if (is.null(seen)) {
        seen <<- c(done, total)
        tools::pskill(Sys.getpid(), tools::SIGINT)
      }
    }),
    interrupt = function(e) "interrupted")
  expect_identical(outcome, "interrupted")
  expect_lt(seen[[1]], seen[[2]])
  expect_true(small_sweep_works())
})

test_that("an error in the progress callback stops the sweep and propagates", {
  calls <- 0
  expect_error(
    sweep(endless_grid(), threads = 2, progress = function(done, total) {
      calls <<- calls + 1
      stop("enough of this")
    }),
    "enough of this")
  expect_identical(calls, 1)
  expect_true(small_sweep_works())
})

test_that("the progress callback sees the points done grow to the total at the end", {
  calls <- list()
  r <- sweep(fixture("sweeps", "example.txt"), threads = 1,
             progress = function(done, total) calls[[length(calls) + 1]] <<- c(done, total))
  last <- calls[[length(calls)]]
  expect_identical(last, c(r$points, r$points))
  done <- vapply(calls, `[[`, 0, 1)
  expect_false(is.unsorted(done))
})

test_that("progress = TRUE sweeps quietly on standard output", {
  expect_silent(r <- sweep(fixture("sweeps", "small.txt"), progress = TRUE))
  expect_identical(r$report_line, read_text(fixture("sweeps", "small.report")))
})
