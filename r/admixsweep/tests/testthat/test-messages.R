# Bad files give the program's messages: an admixsweep_parameter_error whose
# message is what the program prints on standard error, and each of its
# warnings an admixsweep_parameter_warning. Paths are as the program was
# given them (files/NAME.txt, from the fixtures' directory).

in_fixtures <- function(code) {
  old <- setwd(fixture())
  on.exit(setwd(old))
  code
}

program_stderr <- function(name) read_text(fixture("files", paste0(name, ".stderr")))

refused <- c("count-not-a-number", "high-not-a-number", "ends-early", "count-zero",
             "count-beyond-32-bits", "too-many-points", "empty")

for (name in refused) {
  test_that(paste("read_grid() of", name, "signals the program's error"), {
    path <- file.path("files", paste0(name, ".txt"))
    e <- in_fixtures(tryCatch(read_grid(path), admixsweep_parameter_error = identity))
    expect_s3_class(e, "admixsweep_parameter_error")
    expect_s3_class(e, "error")
    expect_identical(paste0(conditionMessage(e), "\n"), program_stderr(name))
    expect_identical(e$path, path)
    expect_true(startsWith(program_stderr(name), sprintf("%s:%d: %s", path, e$line, e$detail)))
    # sweep() of the path refuses it the same way.
    expect_error(in_fixtures(sweep(path, progress = FALSE)), class = "admixsweep_parameter_error")
  })
}

test_that("each warning about a file is an admixsweep_parameter_warning, and the grid is read", {
  for (name in c("outside-domain", "text-after-count")) {
    path <- file.path("files", paste0(name, ".txt"))
    found <- character()
    g <- in_fixtures(withCallingHandlers(read_grid(path),
      admixsweep_parameter_warning = function(w) {
        found <<- c(found, conditionMessage(w))
        invokeRestart("muffleWarning")
      }))
    expected <- strsplit(program_stderr(name), "\n", fixed = TRUE)[[1]]
    expect_identical(found, sub(": warning: ", ": ", expected, fixed = TRUE))
    expect_s3_class(g, "admixsweep_grid")
  }
})

test_that("a grid from values the program would refuse gives its message without a place", {
  g <- read_grid(fixture("sweeps", "small.txt"))
  ranges <- as.data.frame(g)
  ranges$count[[6]] <- 0L
  e <- tryCatch(grid(ranges), admixsweep_parameter_error = identity)
  file_message <- sub("^files/count-zero.txt:12: ", "", program_stderr("count-zero"))
  expect_identical(paste0(conditionMessage(e), "\n"), file_message)
  expect_null(e$path)
  expect_null(e$line)

  ranges <- as.data.frame(g)
  ranges$low[[1]] <- -0.1
  expect_warning(grid(ranges), class = "admixsweep_parameter_warning",
                 regexp = "^parameter 1 \\(t\\): the low value -0.1 is outside")
})

test_that("a file that cannot be opened signals admixsweep_file_error with the reason", {
  e <- tryCatch(read_grid(file.path(tempdir(), "no-such-file.txt")), error = identity)
  expect_s3_class(e, "admixsweep_file_error")
  expect_match(conditionMessage(e), "^cannot open '.*no-such-file.txt': No such file or directory$")
  e <- tryCatch(read_grid(tempdir()), error = identity)
  expect_match(conditionMessage(e), "Is a directory$")
})
