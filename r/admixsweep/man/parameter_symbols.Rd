\name{parameter_symbols}
\alias{parameter_symbols}
\title{The sixteen parameters}
\description{The parameters' symbols, in the order of a parameter file, as
  every table and message prints them.}
\usage{
parameter_symbols()
}
\value{A character vector of length 16.}
\examples{
parameter_symbols()
}
