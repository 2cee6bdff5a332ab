\name{plot.admixsweep_result}
\alias{plot.admixsweep_result}
\title{Plot a breakdown}
\description{
  One panel per parameter with more than one value: the proportion of its
  grid points where the tests disagree, at each of its levels, a line per
  critical value.
}
\usage{
\method{plot}{admixsweep_result}(x, ggplot = FALSE, ...)
}
\arguments{
  \item{x}{a result of \code{\link{sweep}} with \code{breakdown = TRUE}.}
  \item{ggplot}{\code{TRUE}: return a ggplot2 plot (the package ggplot2
    must be installed) instead of drawing with base graphics.}
  \item{...}{passed on to \code{plot} for each panel (base graphics).}
}
\value{\code{x}, invisibly; a ggplot object with \code{ggplot = TRUE}.}
\examples{
path <- system.file("extdata", "parameter.txt", package = "admixsweep")
plot(sweep(path, threads = 2, breakdown = TRUE))
}
