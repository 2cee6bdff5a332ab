#!/usr/bin/env Rscript
# The worked example of docs/r.md: how the share of discordant grid points
# depends on the group size N, at the two classic levels and the genome-wide
# one, split into spurious and masked associations; and plot() of the
# breakdown of the shipped example.
#
# Usage: R_LIBS=build-r/lib Rscript scripts/r-example.R docs/r-example.png
# (make r-example regenerates docs/r-example.png and docs/r-breakdown.png.)

library(admixsweep)

args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) > 0) args[[1]] else "r-example.png"
example <- system.file("extdata", "parameter.txt", package = "admixsweep")
base <- as.data.frame(read_grid(example))

# One sweep per group size: N fixed, the other fifteen ranges as in the example.
rows <- list()
for (n in c(100, 200, 500, 1000, 2000, 5000, 10000)) {
  ranges <- base
  ranges[ranges$symbol == "N", c("low", "high", "count")] <- list(n, n, 1L)
  result <- sweep(grid(ranges), alpha = 5e-8, progress = FALSE)
  t <- result$thresholds
  rows[[length(rows) + 1]] <- data.frame(
    N = n, critical = t$critical, alpha = t$alpha, discordant = t$proportion,
    spurious = t$spurious / result$points, masked = t$masked / result$points)
}
frame <- do.call(rbind, rows)
print(format(frame, digits = 4), row.names = FALSE)

png(out, width = 840, height = 504, res = 120)
par(mar = c(4.2, 4.2, 2.2, 1))
colours <- c("#1f77b4", "#ff7f0e", "#2ca02c")
criticals <- unique(frame$critical)
plot(NULL, xlim = range(frame$N), ylim = c(0, max(frame$discordant) * 1.15), log = "x",
     xlab = "group size N (allele counts of the cases and of the controls)",
     ylab = "share of grid points",
     main = "Where admixture changes the test's outcome (examples/parameter.txt)",
     cex.main = 0.9)
grid_lines <- graphics::grid
grid_lines(col = "grey85")
labels <- character()
for (j in seq_along(criticals)) {
  f <- frame[frame$critical == criticals[[j]], ]
  lines(f$N, f$discordant, type = "b", pch = 19, col = colours[[j]])
  lines(f$N, f$spurious, lty = 2, col = colours[[j]])
  lines(f$N, f$masked, lty = 3, col = colours[[j]])
  labels[[j]] <- if (is.na(f$alpha[[1]])) sprintf("c = %.5g", criticals[[j]]) else
    sprintf("c = %.4g (alpha = %g)", criticals[[j]], f$alpha[[1]])
}
legend("topleft", legend = c(labels, "discordant", "spurious", "masked"),
       col = c(colours, "black", "black", "black"), lty = c(1, 1, 1, 1, 2, 3),
       pch = c(19, 19, 19, NA, NA, NA), bty = "n", cex = 0.75, ncol = 2)
invisible(dev.off())

# plot() of a breakdown: one panel per parameter with more than one value.
png(file.path(dirname(out), "r-breakdown.png"), width = 1080, height = 900, res = 110)
plot(sweep(example, breakdown = TRUE, alpha = 5e-8, progress = FALSE))
invisible(dev.off())
