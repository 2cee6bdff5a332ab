\name{grid}
\alias{grid}
\alias{read_grid}
\alias{print.admixsweep_grid}
\alias{as.data.frame.admixsweep_grid}
\alias{admixsweep_parameter_error}
\alias{admixsweep_parameter_warning}
\title{Parameter grids}
\description{
  A grid of the sixteen parameters, read from a parameter file or given as
  sixteen ranges, and checked exactly as the admixsweep program checks a
  file.
}
\usage{
read_grid(path)
grid(...)
\method{print}{admixsweep_grid}(x, ...)
\method{as.data.frame}{admixsweep_grid}(x, ...)
}
\arguments{
  \item{path}{a parameter file: a title line, then for each parameter a line
    \code{low high count} and a line of text (see the shipped example,
    \code{system.file("extdata", "parameter.txt", package = "admixsweep")}).
    theta is in percent.}
  \item{...}{for \code{grid}: the sixteen ranges, each \code{c(low, high,
    count)} or a list with members \code{low}, \code{high} and
    \code{count}, named by parameter (the symbols of
    \code{\link{parameter_symbols}}, or \code{theta h1 h2 f01 f11 f21 f02
    f12 f22}); or one named list of them; or one data.frame with columns
    \code{parameter}, \code{low}, \code{high} and \code{count}, a row per
    parameter. Ranges are as a file holds them (theta in percent).
    For the methods: not used.}
  \item{x}{a grid.}
}
\value{
  An object of class \code{admixsweep_grid}: a list with \code{ranges} (a
  data.frame of parameter, symbol, low, high, count), \code{points} (the
  number of grid points), \code{path} (the file, or \code{NULL}),
  \code{bytes} and \code{sha256} (of the file, or of the file text that
  reads back as the ranges given).
}
\section{Conditions}{
  A grid the program refuses signals an error of class
  \code{admixsweep_parameter_error} whose message is the program's own:
  \code{file:line: message}, then the offending line with a caret under the
  place the reading stopped where the program shows them. Its fields
  \code{path}, \code{line}, \code{detail} (the message alone) and
  \code{context} give the parts. A file that cannot be opened signals
  \code{admixsweep_file_error}. Each warning about the file (a value outside
  its parameter's domain, text directly after a count) is a warning of class
  \code{admixsweep_parameter_warning}, and the grid is used as given.
}
\note{
  \code{grid} masks \code{graphics::grid} once the package is attached; call
  that one as \code{graphics::grid()}.
}
\examples{
g <- read_grid(system.file("extdata", "parameter.txt", package = "admixsweep"))
g
small <- as.data.frame(g)
small$count <- 1L
g1 <- grid(small)
g1$points
tryCatch(grid(small[-1, ]), admixsweep_parameter_error = conditionMessage)
}
