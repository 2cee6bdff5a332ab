# sweep(): the program's sweep of a grid, its results as R values.

# A grid from what sweep() takes: a grid, a parameter file's path, or what
# grid() takes.
as_grid <- function(x) {
  if (inherits(x, "admixsweep_grid")) return(x)
  if (is.character(x) && length(x) == 1L) return(read_grid(x))
  if (is.list(x)) return(grid(x))
  stop("grid: expected an admixsweep grid, a parameter file's path, or ranges for grid()")
}

# The --threads text of `threads`; "" for NULL (every CPU).
threads_text <- function(threads) {
  if (is.null(threads)) return("")
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads))
    argument_error("threads: expected one whole number or NULL")
  format(threads, scientific = FALSE, digits = 15L)
}

# Texts the program's option reader takes back as exactly these doubles (a
# text is passed on as written).
real_texts <- function(values, name) {
  if (is.null(values)) return(character())
  if (is.character(values)) return(values)
  if (!is.numeric(values)) argument_error(sprintf("%s: expected numbers", name))
  sprintf("%.17g", as.double(values))
}

# The proportion of grid points where the two tests disagree at 3.8414 and
# at 6.6345, as the report line prints them (rounded there to 6 places).
report_proportions <- function(thresholds) {
  p <- thresholds$proportion[1:2]
  names(p) <- c("3.8414", "6.6345")
  p
}

# The report's path as the C++ sweep takes it: "" for none.
report_path <- function(report) {
  if (is.null(report)) return("")
  if (!is.character(report) || length(report) != 1L || is.na(report))
    argument_error("report: expected a file name or NULL")
  if (!nzchar(report)) argument_error("report: expected a file name, not an empty text")
  report
}

# A progress callback for `progress`: NULL for FALSE, a text progress bar on
# standard error for TRUE, shown once the sweep has run a second, closed at
# the end; a function is called as it is.
progress_callback <- function(progress) {
  if (is.function(progress)) return(progress)
  if (!isTRUE(progress)) return(NULL)
  started <- Sys.time()
  bar <- NULL
  function(done, total) {
    if (is.null(bar)) {
      if (done >= total || difftime(Sys.time(), started, units = "secs") < 1) return()
      bar <<- txtProgressBar(min = 0, max = total, style = 3, file = stderr())
    }
    setTxtProgressBar(bar, done)
    if (done >= total) close(bar)
  }
}

sweep <- function(grid, threads = NULL, critical = NULL, alpha = NULL, breakdown = FALSE,
                  maps = NULL, power = FALSE, progress = interactive(), report = NULL) {
  run_sweep(grid, threads, critical, alpha, breakdown, maps, power, progress, report)
}

# sweep() with the kernel variant named: "auto" (the widest this CPU has),
# "baseline" or "avx2". A further result (a table the run makes) is one more
# argument of the C++ sweep and one more member in result_of().
run_sweep <- function(grid, threads, critical, alpha, breakdown, maps, power, progress,
                      report = NULL, kernel = "auto") {
  report <- report_path(report)
  grid <- as_grid(grid)
  every_pair <- identical(maps, "all")
  pairs <- if (every_pair || is.null(maps)) character() else as.character(maps)
  ranges <- grid$ranges
  raw <- .Call(C_admixsweep_sweep, ranges$low, ranges$high, ranges$count, grid$points,
               if (is.null(grid$path)) "" else grid$path, grid$bytes, grid$sha256,
               threads_text(threads), real_texts(critical, "critical"),
               real_texts(alpha, "alpha"), isTRUE(breakdown), isTRUE(power), pairs, every_pair,
               progress_callback(progress), commandArgs(), kernel, report)
  if (!is.null(raw$errno)) output_error(raw$error, raw$path, raw$errno)
  if (!is.null(raw$error)) argument_error(raw$error)
  result_of(grid, raw)
}

# The admixsweep_result of a sweep's raw results.
result_of <- function(grid, raw) {
  thresholds <- as.data.frame(raw$thresholds, stringsAsFactors = FALSE)
  frame <- function(columns)
    if (is.null(columns)) NULL else as.data.frame(columns, stringsAsFactors = FALSE)
  structure(list(grid = grid, points = grid$points,
                 proportions = report_proportions(thresholds),
                 thresholds = thresholds, breakdown = frame(raw$breakdown),
                 maps = frame(raw$maps), power = frame(raw$power), record = raw$record,
                 report_line = raw$report_line, record_text = raw$record_text,
                 threads = raw$threads, kernel = raw$kernel,
                 elapsed_seconds = raw$elapsed_seconds),
            class = "admixsweep_result")
}

# Internal: a JSON text as R values (objects named lists, arrays lists, numbers
# doubles), and texts read as numbers exactly as the program reads them.
json_value <- function(text) .Call(C_admixsweep_json, text)
exact_reals <- function(texts) .Call(C_admixsweep_reals, as.character(texts))
