# sweep(..., report = path): the program's HTML report, read back with xml2:
# the sections asked for, the sweep's numbers and the program's tables, nothing
# that reaches outside the page; a bad place refused before the sweep, and a
# sweep that ends early leaving an earlier page as it was.

# The page at `path`, parsed.
read_page <- function(path) {
  skip_if_not_installed("xml2")
  xml2::read_html(path, encoding = "UTF-8")
}

section_ids <- function(page) xml2::xml_attr(xml2::xml_find_all(page, "//section"), "id")

# The provenance's facts, name -> text.
page_facts <- function(page) {
  dl <- xml2::xml_find_first(page, "//section[@id='provenance']//dl")
  stats::setNames(xml2::xml_text(xml2::xml_find_all(dl, "./dd")),
                  xml2::xml_text(xml2::xml_find_all(dl, "./dt")))
}

# The first table of a section as a data.frame of texts, its header the names.
page_table <- function(page, section) {
  table <- xml2::xml_find_first(page, sprintf("//section[@id='%s']//table", section))
  rows <- lapply(xml2::xml_find_all(table, ".//tr"),
                 function(tr) xml2::xml_text(xml2::xml_find_all(tr, "./th|./td")))
  body <- do.call(rbind, rows[-1])
  frame <- as.data.frame(body, stringsAsFactors = FALSE)
  names(frame) <- rows[[1]]
  frame
}

# Everything in the page that a browser would fetch or go to: a reference that
# is neither a fragment nor a data: address, a url() of anything but data: or
# an @import in its styles, and the elements that embed other documents.
external_references <- function(page) {
  attributes <- c("src", "href", "srcset", "data", "action", "poster", "background",
                  "formaction", "xlink:href", "ping", "manifest", "cite")
  every <- unlist(lapply(xml2::xml_attrs(xml2::xml_find_all(page, "//*")), as.list))
  values <- unlist(every[names(every) %in% attributes])
  found <- values[!grepl("^(#|data:)", values)]
  css <- c(xml2::xml_text(xml2::xml_find_all(page, "//style")),
           xml2::xml_attr(xml2::xml_find_all(page, "//*[@style]"), "style"))
  urls <- unlist(regmatches(css, gregexpr("url\\(\\s*['\"]?[^'\")]*", css)))
  found <- c(found, urls[!grepl("^url\\(\\s*['\"]?data:", urls)])
  found <- c(found, css[grepl("@import", css, fixed = TRUE)])
  embedding <- "//link|//iframe|//object|//embed|//base|//frame"
  unname(c(found, xml2::xml_name(xml2::xml_find_all(page, embedding))))
}

test_that("the page holds the sweep's numbers and the program's tables, and nothing external", {
  case <- Filter(function(c) c$name == "example", sweep_cases())[[1]]
  path <- tempfile(fileext = ".html")
  on.exit(unlink(path))
  grid_file <- fixture("sweeps", "example.txt")
  r <- sweep(grid_file, threads = 2, critical = case$critical, alpha = case$alpha,
             breakdown = TRUE, maps = case$maps, progress = FALSE, report = path)
  page <- read_page(path)
  expect_identical(section_ids(page),
                   c("provenance", "ranges", "result", "thresholds", "breakdown", "maps"))
  expect_identical(external_references(page), character())

  line <- xml2::xml_text(xml2::xml_find_first(page, "//pre[contains(@class, 'report-line')]"))
  expect_identical(paste0(line, "\n"), r$report_line)
  expect_identical(line, paste(sprintf("%f", r$proportions), collapse = ", "))
  expect_identical(line, sub("\n$", "", read_text(fixture("sweeps", "example.report"))))

  facts <- page_facts(page)
  expect_identical(facts[["Program"]], paste("admixsweep-r", r$record$version))
  expect_identical(facts[["Parameter file"]], grid_file)
  expect_identical(facts[["SHA-256"]], r$grid$sha256)
  expect_identical(facts[["Grid points"]], format(r$points, scientific = FALSE))

  expect_identical(page_table(page, "ranges")$symbol, parameter_symbols())
  thresholds <- page_table(page, "thresholds")
  expect_identical(as.numeric(thresholds$discordant), r$thresholds$discordant)
  expect_identical(as.numeric(thresholds$spurious), r$thresholds$spurious)
  # The tables are the program's files for the same grid and options.
  expect_identical(page_table(page, "breakdown"),
                   read_table_text(fixture("sweeps", "example.breakdown.tsv")))
  expect_identical(page_table(page, "maps"),
                   read_table_text(fixture("sweeps", "example.maps.tsv")))
  # The pictures are inline SVG.
  sources <- xml2::xml_attr(xml2::xml_find_all(page, "//section//img"), "src")
  expect_length(sources, 2L)
  expect_true(all(startsWith(sources, "data:image/svg+xml;base64,")))
})

test_that("a grid given as values without a tally gives the page's first four sections", {
  path <- tempfile(fileext = ".html")
  on.exit(unlink(path))
  ranges <- as.data.frame(read_grid(fixture("sweeps", "small.txt")))
  r <- sweep(grid(ranges), threads = 1, progress = FALSE, report = path)
  page <- read_page(path)
  expect_identical(section_ids(page), c("provenance", "ranges", "result", "thresholds"))
  expect_identical(external_references(page), character())
  expect_identical(page_facts(page)[["Parameter file"]], "(a grid given as values)")
  line <- xml2::xml_text(xml2::xml_find_first(page, "//pre[contains(@class, 'report-line')]"))
  expect_identical(paste0(line, "\n"), read_text(fixture("sweeps", "small.report")))
})

test_that("a report that cannot be written is refused before the sweep, and nothing is written", {
  cases <- list(
    list(report = "grid", class = "admixsweep_argument_error",
         message = "^the report file '.*g\\.txt' is the parameter file '.*g\\.txt'; writing it would destroy the input$"),
    list(report = "missing/r.html", class = "admixsweep_file_error", errno = 2L,
         message = "^cannot open '.*missing/r\\.html' for writing: No such file or directory$"),
    list(report = ".", class = "admixsweep_file_error",
         message = "^cannot open '.*' for writing: Is a directory$"),
    list(report = "", class = "admixsweep_argument_error",
         message = "^report: expected a file name, not an empty text$"),
    list(report = 3, class = "admixsweep_argument_error",
         message = "^report: expected a file name or NULL$"),
    list(report = c("a.html", "b.html"), class = "admixsweep_argument_error",
         message = "^report: expected a file name or NULL$"))
  # The file of endless_grid(): a sweep that only the progress callback ends,
  # with an error of its own, should the report be opened after it began.
  lines <- readLines(fixture("sweeps", "small.txt"))
  counts <- c(10L, 10L, 10L, 10L, 10L, 10L, 10L, 10L, 5L, 5L, 5L, 5L, 5L, 5L, 10L, 10L)
  ranges <- seq(2L, 32L, by = 2L)
  lines[ranges] <- paste(sub(" [^ ]*$", "", lines[ranges]), counts)
  text <- paste0(paste(lines, collapse = "\n"), "\n")
  for (case in cases) {
    dir <- tempfile("report-")
    dir.create(dir)
    grid_file <- file.path(dir, "g.txt")
    writeChar(text, grid_file, eos = NULL, useBytes = TRUE)
    report <- if (identical(case$report, "grid")) grid_file
              else if (identical(case$report, ".")) dir
              else if (is.character(case$report) && all(nzchar(case$report)))
                file.path(dir, case$report)
              else case$report
    calls <- 0
    e <- tryCatch(sweep(grid_file, threads = 1, report = report,
                        progress = function(done, total) {
                          calls <<- calls + 1
                          stop("the sweep began")
                        }),
                  error = identity)
    expect_s3_class(e, case$class)
    expect_match(conditionMessage(e), case$message)
    if (!is.null(case$errno)) {
      expect_identical(e$errno, case$errno)
      expect_identical(e$path, report)
    }
    expect_identical(calls, 0)  # no point was swept
    expect_identical(read_text(grid_file), text)
    expect_identical(list.files(dir, all.files = TRUE, no.. = TRUE), "g.txt")
    unlink(dir, recursive = TRUE)
  }
})

test_that("a sweep that ends early leaves an earlier page as it was; a complete one replaces it", {
  skip_on_os("windows")
  dir <- tempfile("report-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  path <- file.path(dir, "r.html")
  writeLines("an earlier page", path)
  endings <- list(
    error = function(done, total) stop("enough of this"),
    interrupt = function(done, total) tools::pskill(Sys.getpid(), tools::SIGINT))
  for (ending in names(endings)) {
    calls <- 0
    progress <- function(done, total) {
      calls <<- calls + 1
      if (calls == 1) endings[[ending]](done, total)
    }
    outcome <- tryCatch(sweep(endless_grid(), threads = 2, progress = progress, report = path),
                        interrupt = function(e) "interrupt", error = function(e) "error")
    expect_identical(outcome, ending)
    expect_identical(readLines(path), "an earlier page")
    expect_identical(list.files(dir, all.files = TRUE, no.. = TRUE), "r.html")
  }
  r <- sweep(fixture("sweeps", "small.txt"), threads = 1, progress = FALSE, report = path)
  page <- read_page(path)
  line <- xml2::xml_text(xml2::xml_find_first(page, "//pre[contains(@class, 'report-line')]"))
  expect_identical(paste0(line, "\n"), r$report_line)
  expect_identical(list.files(dir, all.files = TRUE, no.. = TRUE), "r.html")
})
