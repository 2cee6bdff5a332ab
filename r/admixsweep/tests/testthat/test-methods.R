# print(), summary(), plot() and the arguments sweep() refuses.

example <- function(..., threads = 2) {
  sweep(fixture("sweeps", "example.txt"), threads = threads, progress = FALSE, ...)
}

test_that("print() prints the report line, summary() the counts at every critical value", {
  r <- example(critical = 2.5, alpha = 0.001)
  expect_identical(capture.output(print(r)), sub("\n$", "", r$report_line))
  s <- summary(r)
  expect_s3_class(s, "summary.admixsweep_result")
  out <- capture.output(print(s))
  expect_match(out[[1]], "^admixsweep sweep of 3,779,136 grid points from '.*example.txt'$")
  expect_true(any(grepl("^ +3.8414 +NA +358312 +242425 +115887 +0 +0.094813$", out)))
  expect_true(any(grepl("^ +10.8275661706627 +0.001 ", out)))
  expect_identical(nrow(r$thresholds), 4L)
  expect_identical(names(r$thresholds), c("critical", "alpha", "discordant", "spurious",
                                          "masked", "undefined", "proportion"))
  expect_identical(r$thresholds$critical[[3]], 2.5)
  expect_identical(r$thresholds$alpha[[4]], 0.001)
  expect_identical(r$thresholds$alpha[1:3], rep(NA_real_, 3))
})

test_that("sweep() refuses what the program's options refuse, with their messages", {
  cases <- list(
    list(list(threads = 0), "^invalid thread count '0'"),
    list(list(threads = 4097), "^invalid thread count '4097'"),
    list(list(critical = -1), "critical"),
    list(list(critical = "abc"), "abc"),
    list(list(alpha = 1), "1"),
    list(list(critical = 1:7), ""),
    list(list(maps = "t:nope"), "nope"),
    list(list(maps = "t:t"), ""))
  for (case in cases)
    expect_error(do.call(example, case[[1]]), case[[2]], class = "admixsweep_argument_error")
  big <- as.data.frame(read_grid(fixture("sweeps", "example.txt")))
  big$count <- rep(c(200L, 1L), each = 8)
  expect_error(sweep(grid(big), maps = "all", progress = FALSE),
               "cells of maps; name the maps, e.g. maps = \"t:p2\"$",
               class = "admixsweep_argument_error")
  expect_error(sweep(42), "expected an admixsweep grid")
})

test_that("maps = \"all\" gives every pair of parameters with more than one value", {
  r <- example(maps = "all")
  pairs <- unique(paste(r$maps$x_symbol, r$maps$y_symbol))
  expect_length(pairs, choose(16, 2))
  expect_null(example()$maps)
  expect_null(example()$breakdown)
})

test_that("plot() draws the breakdown with base graphics and, if installed, ggplot2", {
  r <- example(breakdown = TRUE, critical = 2.5)
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  expect_identical(plot(r), r)
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
  expect_error(plot(example()), "needs the breakdown")
  skip_if_not_installed("ggplot2")
  p <- plot(r, ggplot = TRUE)
  expect_s3_class(p, "ggplot")
  expect_setequal(unique(p$data$symbol), parameter_symbols())
})
