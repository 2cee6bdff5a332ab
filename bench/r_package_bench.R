#!/usr/bin/env Rscript
# What the R package costs over the program: the example grid with
# h(1) x h(2) at 60 x 60 (about 1.5e9 points), swept by the program with
# --record (the same splitting kernel sweep() runs) and by sweep(),
# alternately, best of several runs each (the machine may be shared), on 1
# and on 4 threads; checks that both give the same counts. Then the time
# from an interrupt (SIGINT, sent from the progress callback) to sweep()'s
# return, on a grid no sweep finishes first.
#
# Usage: R_LIBS=build-r/lib Rscript bench/r_package_bench.R build/bin/admixsweep [RUNS]

library(admixsweep)

args <- commandArgs(trailingOnly = TRUE)
program <- if (length(args) > 0) args[[1]] else "build/bin/admixsweep"
runs <- if (length(args) > 1) as.integer(args[[2]]) else 3L

example <- system.file("extdata", "parameter.txt", package = "admixsweep")
ranges <- as.data.frame(read_grid(example))
ranges[ranges$symbol %in% c("h(1)", "h(2)"), "count"] <- 60L
g <- grid(ranges)

# The grid as a file, for the program: a title line, then each range and a
# line of text.
path <- tempfile(fileext = ".txt")
record <- tempfile(fileext = ".json")
lines <- "benchmark grid"
for (k in 1:16)
  lines <- c(lines, sprintf("%.17g %.17g %d", ranges$low[[k]], ranges$high[[k]],
                            ranges$count[[k]]), ranges$symbol[[k]])
writeLines(lines, path)
stopifnot(identical(read_grid(path)$ranges, g$ranges))

seconds <- function(expr) {
  start <- proc.time()[["elapsed"]]
  force(expr)
  proc.time()[["elapsed"]] - start
}

cat(sprintf("%.0f points, best of %d alternating runs:\n", g$points, runs))
for (threads in c(1L, 4L)) {
  best <- c(program = Inf, r = Inf)
  for (i in seq_len(runs)) {
    t <- seconds(system2(program, c("--quiet", "--threads", threads, "--record", record, path),
                         stdout = FALSE))
    best[["program"]] <- min(best[["program"]], t)
    t <- seconds(result <- sweep(g, threads = threads, progress = FALSE))
    best[["r"]] <- min(best[["r"]], t)
  }
  expected <- admixsweep:::json_value(readChar(record, file.size(record)))$thresholds
  stopifnot(identical(result$record$thresholds, expected))
  cat(sprintf("  %d thread%s: program --record %.3f s, sweep() %.3f s, ratio %.3f\n", threads,
              if (threads == 1L) " " else "s", best[["program"]], best[["r"]],
              best[["r"]] / best[["program"]]))
}

endless <- ranges
endless$count <- c(10L, 10L, 10L, 10L, 10L, 10L, 10L, 10L, 5L, 5L, 5L, 5L, 5L, 5L, 10L, 10L)
endless <- grid(endless)
for (threads in c(1L, 4L)) {
  latencies <- numeric()
  for (i in seq_len(runs)) {
    sent <- NA
    tryCatch(sweep(endless, threads = threads, progress = function(done, total) {
      if (is.na(sent)) {
        sent <<- proc.time()[["elapsed"]]
        tools::pskill(Sys.getpid(), tools::SIGINT)
      }
    }), interrupt = function(e) NULL)
    latencies <- c(latencies, proc.time()[["elapsed"]] - sent)
  }
  cat(sprintf("  interrupt to return, %d thread%s: %s s\n", threads,
              if (threads == 1L) " " else "s", paste(sprintf("%.3f", latencies), collapse = " ")))
}
