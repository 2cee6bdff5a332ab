# print() and summary() of a sweep's result.

print.admixsweep_result <- function(x, ...) {
  cat(x$report_line)
  invisible(x)
}

summary.admixsweep_result <- function(object, ...) {
  structure(list(points = object$points, thresholds = object$thresholds,
                 threads = object$threads, kernel = object$kernel,
                 elapsed_seconds = object$elapsed_seconds,
                 path = object$grid$path,
                 tables = c(breakdown = !is.null(object$breakdown),
                            maps = !is.null(object$maps),
                            power = !is.null(object$power))),
            class = "summary.admixsweep_result")
}

print.summary.admixsweep_result <- function(x, ...) {
  cat(sprintf("admixsweep sweep of %s grid points%s\n",
              format(x$points, big.mark = ",", scientific = FALSE),
              if (is.null(x$path)) "" else sprintf(" from '%s'", x$path)))
  cat(sprintf("%d threads, kernel %s, %.3f s\n", x$threads, x$kernel, x$elapsed_seconds))
  t <- x$thresholds
  t$critical <- sprintf("%.15g", t$critical)
  t$proportion <- sprintf("%.6f", t$proportion)
  print(t, row.names = FALSE)
  if (any(x$tables))
    cat(sprintf("with %s\n", paste(names(x$tables)[x$tables], collapse = " and ")))
  invisible(x)
}
