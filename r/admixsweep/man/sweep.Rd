\name{sweep}
\alias{sweep}
\alias{admixsweep_result}
\alias{print.admixsweep_result}
\alias{summary.admixsweep_result}
\alias{print.summary.admixsweep_result}
\title{Sweep a grid}
\description{
  Evaluates the model at every point of a grid and counts where the
  allele-count chi-square tests of the admixed population and of the
  averaged homogeneous population disagree, exactly as the admixsweep
  program does: the same numbers, bit for bit.
}
\usage{
sweep(grid, threads = NULL, critical = NULL, alpha = NULL, breakdown = FALSE,
      maps = NULL, power = FALSE, progress = interactive(), report = NULL)
\method{print}{admixsweep_result}(x, ...)
\method{summary}{admixsweep_result}(object, ...)
\method{print}{summary.admixsweep_result}(x, ...)
}
\arguments{
  \item{grid}{a grid (\code{\link{read_grid}}, \code{\link{grid}}), a
    parameter file's path, or ranges as \code{grid} takes them.}
  \item{threads}{worker threads, 1 to 4096; \code{NULL}: every CPU the
    process may use. The numbers do not depend on it.}
  \item{critical}{further critical values (finite, above 0), as the
    program's \code{--critical}; numbers, or texts as the option takes.}
  \item{alpha}{significance levels (strictly between 0 and 1), as
    \code{--alpha}: the critical value is the upper-\code{alpha} point of
    chi-square with one degree of freedom.}
  \item{breakdown}{also count by parameter level, as \code{--breakdown}.}
  \item{maps}{two-parameter maps, as \code{--map}: a character vector of
    \code{"X:Y"} pairs (the names \code{grid} takes), or \code{"all"} for
    every pair of parameters with more than one value (within the program's
    limit on cells).}
  \item{power}{also the rejection probabilities of a study at every grid
    point, as the program's \code{--power}: the result's \code{power}
    table, the breakdown's power columns and the record's \code{power}
    member. Every point is evaluated then (the counts stay the same).}
  \item{progress}{\code{TRUE}: a text progress bar on standard error once
    the sweep has taken a second; \code{FALSE}: none; or a function
    \code{progress(done, total)}, called from the R thread about every
    quarter second with the grid points evaluated so far and in all, and
    once at the end. An error in it stops the sweep.}
  \item{report}{\code{NULL}, or a file name: also write the program's
    \code{--report} page there, one self-contained HTML file (no network,
    no external file, script or font) with the run's provenance, the
    sixteen ranges, the report line, the counts at every critical value
    and, when asked for, the breakdown's and the maps' pictures and tables.
    Refused when it is the grid's parameter file
    (\code{admixsweep_argument_error}); opened before the sweep, so that a
    place that cannot take it signals \code{admixsweep_file_error} (fields
    \code{path}, \code{errno}) at once; written whole after the sweep
    through a temporary file renamed into place. A sweep that ends early
    (an interrupt, an error) leaves an earlier file as it was.}
  \item{x, object}{a result of \code{sweep}.}
  \item{...}{not used.}
}
\details{
  The sweep runs on worker threads while R waits. An interrupt (Ctrl-C)
  stops it within a fraction of a second and is signalled as R's own
  interrupt; R stays usable. Arguments the program's options would refuse
  signal an error of class \code{admixsweep_argument_error} with the
  program's message.
}
\value{
  An object of class \code{admixsweep_result}, a list:
  \item{points}{the number of grid points.}
  \item{proportions}{the proportions of grid points where the tests
    disagree at 3.8414 and at 6.6345: the numbers of the program's report
    line (which prints them to six places).}
  \item{thresholds}{a data.frame, a row per critical value: critical, alpha
    (\code{NA} for a value given as such), discordant, spurious, masked,
    undefined, proportion.}
  \item{breakdown}{with \code{breakdown = TRUE}: the \code{--breakdown}
    table as a data.frame with its column names (proportion unrounded,
    value_min and value_max \code{NA} where the value is not a number);
    else \code{NULL}.}
  \item{maps}{with \code{maps}: the \code{--maps} table likewise; else
    \code{NULL}.}
  \item{power}{with \code{power = TRUE}: the \code{--power} table, a
    data.frame with its columns, a row per critical value: critical, points,
    defined, power_mixed, power_averaged, power_difference, disagreement,
    max_difference, min_difference, null_defined, false_positive, nominal
    (counts as doubles, \code{NaN} for a mean of no point); the breakdown
    then also has the columns defined, power_mixed, power_averaged,
    power_difference, disagreement, null_defined and false_positive, and the
    record its \code{power} member; else \code{NULL}.}
  \item{record}{the run record (\code{--record}) as a list;
    \code{record_text} holds its JSON text.}
  \item{report_line}{the program's report line.}
  \item{threads, kernel, elapsed_seconds}{how the sweep ran.}
  \item{grid}{the grid swept.}
  \code{print} prints the report line; \code{summary} the counts at every
  critical value.
}
\note{
  \code{sweep} masks \code{base::sweep} once the package is attached; call
  that one as \code{base::sweep()}, or this one as
  \code{admixsweep::sweep()} without attaching the package.
}
\examples{
path <- system.file("extdata", "parameter.txt", package = "admixsweep")
r <- sweep(path, threads = 2, breakdown = TRUE, maps = "h1:h2", power = TRUE)
r
summary(r)
head(r$breakdown)
r$power
page <- tempfile(fileext = ".html")
sweep(path, threads = 2, breakdown = TRUE, progress = FALSE, report = page)
unlink(page)
}
