# plot() of a sweep's breakdown: one panel per parameter with more than one
# value, the proportion of discordant grid points at each of its levels, a
# line per critical value.

# The breakdown rows of the parameters with more than one level.
plotted_rows <- function(breakdown) {
  levels <- tapply(breakdown$index, breakdown$parameter, max)
  breakdown[breakdown$parameter %in% as.integer(names(levels)[levels > 1]), ]
}

# A label for a level: its value's text, shortened to 6 significant digits
# where it is a single number.
level_label <- function(value, value_min, value_max) {
  single <- !is.na(value_min) & value_min == value_max
  ifelse(single, format(signif(value_min, 6), trim = TRUE), value)
}

plot.admixsweep_result <- function(x, ggplot = FALSE, ...) {
  if (is.null(x$breakdown))
    stop("plot() needs the breakdown: sweep(..., breakdown = TRUE)")
  rows <- plotted_rows(x$breakdown)
  if (nrow(rows) == 0L) stop("no parameter of the grid has more than one value")
  rows$critical_label <- sprintf("%.6g", rows$critical)
  if (isTRUE(ggplot)) {
    if (!requireNamespace("ggplot2", quietly = TRUE))
      stop("plot(ggplot = TRUE) needs the package ggplot2")
    return(ggplot_breakdown(rows))
  }
  base_plot_breakdown(rows, ...)
  invisible(x)
}

base_plot_breakdown <- function(rows, ...) {
  parameters <- unique(rows$parameter)
  criticals <- unique(rows$critical_label)
  colours <- hcl.colors(max(2L, length(criticals)), "Dark 3")[seq_along(criticals)]
  n <- length(parameters)
  columns <- ceiling(sqrt(n))
  old <- par(mfrow = c(ceiling(n / columns), columns), mar = c(4, 4, 2, 1), oma = c(0, 0, 2, 0))
  on.exit(par(old))
  top <- max(rows$proportion, na.rm = TRUE)
  for (k in parameters) {
    p <- rows[rows$parameter == k, ]
    one <- p[p$critical_label == criticals[[1L]], ]
    plot(one$index, one$proportion, type = "n", ylim = c(0, top), xaxt = "n",
         xlab = "", ylab = "discordant", main = one$symbol[[1L]], ...)
    axis(1, at = one$index, labels = level_label(one$value, one$value_min, one$value_max))
    for (j in seq_along(criticals)) {
      q <- p[p$critical_label == criticals[[j]], ]
      lines(q$index, q$proportion, col = colours[[j]], type = "b", pch = 19)
    }
  }
  title("Proportion of grid points where the tests disagree", outer = TRUE)
  legend("topright", legend = paste("critical", criticals), col = colours, lwd = 1,
         pch = 19, bty = "n", cex = 0.8)
}

ggplot_breakdown <- function(rows) {
  rows$level <- level_label(rows$value, rows$value_min, rows$value_max)
  ggplot2::ggplot(rows, ggplot2::aes(x = index, y = proportion,
                                     colour = critical_label)) +
    ggplot2::geom_line() + ggplot2::geom_point() +
    ggplot2::facet_wrap(~symbol, scales = "free_x") +
    ggplot2::labs(x = "level", y = "discordant", colour = "critical",
                  title = "Proportion of grid points where the tests disagree")
}

# The breakdown's columns that ggplot2::aes() names.
utils::globalVariables(c("index", "proportion", "critical_label"))
