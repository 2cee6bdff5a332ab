# `make package` (cpack in the build directory): a Debian package of the
# program, admixsweep_<version>_<arch>.deb, holding the `admixsweep` install
# component (programs, manual pages, completion, documentation, examples).
# numlib's development files stay out of it; `make install` installs them.
set(ADMIXSWEEP_MAINTAINER "The admixsweep developers <maintainers@admixsweep.invalid>"
    CACHE STRING "Maintainer field of the Debian package (\"Name <address>\")")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME admixsweep)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The admixsweep developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "parameter sweep of admixture confounding in allele-count association tests")
set(CPACK_PACKAGE_DESCRIPTION
    "admixsweep asks how often mixing two subpopulations changes the outcome of a
case-control association test. It sweeps a 16-dimensional grid of
population-genetic parameters and prints the proportion of grid points at which
an allele-count chi-square test on the admixed population and the same test on
an averaged homogeneous population reach different conclusions, at the 5% and
at the 1% level. admixsweep-mpi, when built, shares the sweep among the
processes of an MPI job.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL admixsweep)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ADMIXSWEEP_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) reads the shared libraries the programs link and
# declares the packages that hold them (libc6, libstdc++6, libgcc-s1, and the
# MPI library for admixsweep-mpi).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# admixsweep-mpi is started by mpirun, which the MPI library's package lacks.
if(TARGET admixsweep-mpi)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS openmpi-bin)
endif()

include(CPack)
