library(testthat)
library(admixsweep)

test_check("admixsweep")
