# sweep() gives the program's numbers bit for bit: its report line, its
# --breakdown and --maps tables and its run record, on the shipped example
# and the end-to-end fixtures (expected values from the program itself).

for (case in sweep_cases()) {
  test_that(paste("sweep() of", case$name, "gives the program's results"), {
    r <- sweep_case(case, threads = 1L)
    base <- fixture("sweeps", case$name)

    expect_identical(r$report_line, read_text(paste0(base, ".report")))
    expect_identical(sprintf("%f, %f\n", r$proportions[[1]], r$proportions[[2]]),
                     r$report_line)

    breakdown <- read_table_text(paste0(base, ".breakdown.tsv"))
    expect_identical(names(r$breakdown), names(breakdown))
    expect_identical(table_text(r$breakdown, names(breakdown)), breakdown)

    maps <- read_table_text(paste0(base, ".maps.tsv"))
    expect_identical(names(r$maps), names(maps))
    expect_identical(table_text(r$maps, names(maps)), maps)

    record <- admixsweep:::json_value(read_text(paste0(base, ".record.json")))
    expect_identical(record_facts(r$record), record_facts(record))
    expect_identical(r$record$program, "admixsweep-r")

    # The thresholds are the record's, one row per critical value.
    expect_identical(r$thresholds$critical,
                     vapply(record$thresholds, `[[`, 0, "critical"))
    expect_identical(r$thresholds$discordant,
                     vapply(record$thresholds, `[[`, 0, "discordant"))
    expect_identical(r$thresholds$proportion,
                     vapply(record$thresholds, `[[`, 0, "proportion"))
  })
}

test_that("the numbers are the same on 1 and several threads and on every kernel", {
  kernels <- "baseline"
  probe <- sweep_case(sweep_cases()[[1]])
  if (probe$kernel != "baseline") kernels <- c(kernels, probe$kernel)
  for (case in sweep_cases()) {
    one <- sweep_case(case, threads = 1L)
    for (kernel in kernels) for (threads in c(1L, 4L)) {
      r <- sweep_case(case, threads = threads, kernel = kernel)
      label <- sprintf("%s, %d threads, kernel %s", case$name, threads, kernel)
      expect_identical(r$kernel, kernel, label = label)
      for (member in c("thresholds", "breakdown", "maps", "report_line"))
        expect_identical(r[[member]], one[[member]], label = paste(label, member))
    }
  }
})
