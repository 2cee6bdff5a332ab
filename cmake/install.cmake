# Install rules: `cmake --install <build> [--prefix P]` (DESTDIR honoured) puts
# the programs, their manual pages, bash completion and documentation in the
# usual places under the prefix, and numlib as a CMake package
# (find_package(numlib CONFIG) gives numlib::numlib).
#
# Two components: `admixsweep`, what a user of the program needs (and what
# `make package` puts in the Debian package), and `numlib`, the library's
# headers, static archive and CMake files for developers.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ADMIXSWEEP_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(ADMIXSWEEP_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/admixsweep)

# The programs, each with its manual page and completion. bash-completion
# loads a completion by the command's name, so the one script is installed
# under both names.
set(admixsweep_programs admixsweep)
if(TARGET admixsweep-mpi)
  list(APPEND admixsweep_programs admixsweep-mpi)
endif()
# The manual pages are installed compressed by gzip -9n (no name or time
# stamp in the header, so the same page gives the same bytes), as Debian
# policy asks; man reads them as they are.
find_program(ADMIXSWEEP_GZIP gzip REQUIRED)
foreach(program ${admixsweep_programs})
  set(page_gz ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${page_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${ADMIXSWEEP_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/man/${program}.1 > ${page_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${program}.1 VERBATIM)
  add_custom_target(${program}-man ALL DEPENDS ${page_gz})
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT admixsweep)
  install(FILES ${page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT admixsweep)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/admixsweep.bash
          DESTINATION ${ADMIXSWEEP_COMPLETIONS_DIR} RENAME ${program} COMPONENT admixsweep)
endforeach()

# The licence in Debian's machine-readable copyright format, made from
# LICENSE: its text, indented one space, a blank line written " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(STRIP "${licence}" licence)
string(REGEX REPLACE "^.*\n(Permission is hereby)" "\\1" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: admixsweep

Files: *
Copyright: 2026 The admixsweep developers
License: Expat
 ${licence}
")

# README.md links the pages of docs/ (and they link each other, their
# pictures and tables, and the Python and R example scripts): installed beside it
# in the same layout, so that every link resolves.
install(FILES
  ${PROJECT_SOURCE_DIR}/README.md
  ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_BINARY_DIR}/copyright
  ${PROJECT_SOURCE_DIR}/examples/parameter.txt
  ${PROJECT_SOURCE_DIR}/examples/slurm-admixsweep.sh
  ${PROJECT_SOURCE_DIR}/examples/slurm-admixsweep-resume.sh
  DESTINATION ${ADMIXSWEEP_DOC_DIR} COMPONENT admixsweep)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${ADMIXSWEEP_DOC_DIR}/docs
        COMPONENT admixsweep)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/python-example.py
              ${PROJECT_SOURCE_DIR}/scripts/r-example.R
        DESTINATION ${ADMIXSWEEP_DOC_DIR}/scripts COMPONENT admixsweep)

# numlib. Its consumers need the options the library was compiled with
# (-ffp-contract=off above all: the library's results are the literal
# evaluation of its formulas, and inline code in a consumer must not differ),
# so the interface target that carries them is exported with it, as
# numlib::options.
set_target_properties(admixsweep_options PROPERTIES EXPORT_NAME options)
install(TARGETS numlib admixsweep_options EXPORT numlibTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT numlib
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/numlib/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/numlib COMPONENT numlib
        FILES_MATCHING PATTERN "*.h")

set(NUMLIB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/numlib)
install(EXPORT numlibTargets NAMESPACE numlib:: DESTINATION ${NUMLIB_CMAKE_DIR}
        COMPONENT numlib)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/numlibConfig.cmake.in
  ${PROJECT_BINARY_DIR}/numlibConfig.cmake INSTALL_DESTINATION ${NUMLIB_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/numlibConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/numlibConfig.cmake ${PROJECT_BINARY_DIR}/numlibConfigVersion.cmake
        DESTINATION ${NUMLIB_CMAKE_DIR} COMPONENT numlib)
