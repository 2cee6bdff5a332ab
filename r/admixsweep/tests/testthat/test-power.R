# sweep(..., power = TRUE) gives the program's --power results bit for bit:
# its table, the breakdown's power columns and the record's power member, on
# the shipped example and the end-to-end fixtures (among them grids with
# undefined points), the same on 1 and 4 threads and on every kernel.

power_columns <- c("critical", "points", "defined", "power_mixed", "power_averaged",
                   "power_difference", "disagreement", "max_difference", "min_difference",
                   "null_defined", "false_positive", "nominal")
breakdown_power_columns <- c("defined", "power_mixed", "power_averaged", "power_difference",
                             "disagreement", "null_defined", "false_positive")

power_sweep <- function(case, threads = 1L, kernel = "auto") {
  quietly(admixsweep:::run_sweep(fixture("sweeps", paste0(case$name, ".txt")), threads = threads,
                                 critical = case$critical, alpha = case$alpha, breakdown = TRUE,
                                 maps = NULL, power = TRUE, progress = FALSE, kernel = kernel))
}

# Each case's sweep on one thread, made once.
one_thread <- new.env()
one_thread_sweep <- function(case) {
  if (is.null(one_thread[[case$name]])) one_thread[[case$name]] <- power_sweep(case)
  one_thread[[case$name]]
}

for (case in sweep_cases()) {
  test_that(paste("sweep(power = TRUE) of", case$name, "gives the program's power results"), {
    r <- one_thread_sweep(case)
    base <- fixture("sweeps", case$name)

    table <- read_table_text(paste0(base, ".power.tsv"))
    expect_identical(names(table), power_columns)
    expect_identical(names(r$power), power_columns)
    expect_identical(table_text(r$power, power_columns), table)

    breakdown <- read_table_text(paste0(base, ".power-breakdown.tsv"))
    expect_identical(names(r$breakdown), names(breakdown))
    expect_identical(utils::tail(names(breakdown), 7L), breakdown_power_columns)
    expect_identical(table_text(r$breakdown, names(breakdown)), breakdown)

    record <- admixsweep:::json_value(read_text(paste0(base, ".power-record.json")))
    expect_identical(r$record$power, record$power)
    # The record writes a mean of no point as the text "nan".
    record_number <- function(v) if (is.character(v)) admixsweep:::exact_reals(v) else v
    expect_identical(vapply(r$record$power, function(p) record_number(p$false_positive), 0),
                     r$power$false_positive)

    # The counts are those of a sweep without power.
    expect_identical(r$report_line, read_text(paste0(base, ".report")))
    expect_identical(r$thresholds, sweep_case(case)$thresholds)
  })
}

test_that("undefined points are left out of the means; a mean of none is NaN", {
  case_named <- function(name) Filter(function(c) c$name == name, sweep_cases())[[1]]
  # Some points undefined: the means are over the others.
  edges <- one_thread_sweep(case_named("edges"))
  expect_true(all(edges$power$defined > 0 & edges$power$defined < edges$power$points))
  expect_false(anyNA(edges$power))
  # No point defined: every mean and extreme NaN, the nominal level a number,
  # the record's points of the extremes NULL.
  nan <- one_thread_sweep(case_named("nan"))
  expect_identical(nan$power$defined, c(0, 0, 0))
  means <- setdiff(power_columns, c("critical", "points", "defined", "null_defined", "nominal"))
  for (column in means) expect_true(all(is.nan(nan$power[[column]])), label = column)
  expect_false(anyNA(nan$power$nominal))
  expect_null(nan$record$power[[1]]$max_point)
  # A level of the breakdown none of whose points is defined has NaN means.
  mixed <- one_thread_sweep(case_named("mixed-nan"))
  none <- mixed$breakdown$defined == 0
  expect_true(any(none) && !all(none))
  expect_true(all(is.nan(mixed$breakdown$power_mixed[none])))
  expect_false(anyNA(mixed$breakdown$power_mixed[!none]))
})

test_that("the power results are the same on 1 and 4 threads and on every kernel", {
  kernels <- "baseline"
  probe <- sweep_case(sweep_cases()[[1]])
  if (probe$kernel != "baseline") kernels <- c(kernels, probe$kernel)
  for (case in sweep_cases()) {
    one <- one_thread_sweep(case)
    for (kernel in kernels) for (threads in c(1L, 4L)) {
      if (threads == 1L && kernel == one$kernel) next  # `one` itself
      r <- power_sweep(case, threads = threads, kernel = kernel)
      label <- sprintf("%s, %d threads, kernel %s", case$name, threads, kernel)
      for (member in c("power", "breakdown", "thresholds"))
        expect_identical(r[[member]], one[[member]], label = paste(label, member))
      expect_identical(r$record$power, one$record$power, label = paste(label, "record"))
    }
  }
})

test_that("without power there is no power table, column or record member", {
  r <- sweep(fixture("sweeps", "small.txt"), threads = 1, breakdown = TRUE, progress = FALSE)
  expect_null(r$power)
  expect_null(r$record$power)
  expect_false(any(breakdown_power_columns %in% names(r$breakdown)))
  # power alone, without the breakdown, gives the table only.
  p <- sweep(fixture("sweeps", "small.txt"), threads = 1, power = TRUE, progress = FALSE)
  expect_null(p$breakdown)
  expect_identical(p$power, power_sweep(list(name = "small"))$power)
})
