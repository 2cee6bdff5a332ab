# Sources built once per instruction set, as the plane kernel is: an object
# library <prefix>_baseline on the two-lane registers every x86-64 has
# (ADMIXSWEEP_KERNEL_LANES=2) and, on x86-64, <prefix>_avx2 (-mavx2 -mfma,
# ADMIXSWEEP_KERNEL_AVX2), each in its own namespace
# (ADMIXSWEEP_KERNEL_NS=kernel_<set>) and seeing the kernel's own headers
# without linking its library. Their objects go into the target INTO.
#   admixsweep_per_instruction_set(prefix INTO target SOURCES a.cpp ...
#       [BASELINE_OPTIONS option ...])
# The object libraries are named so that a caller can add definitions to one
# of them; the result is the list of sets built, in ADMIXSWEEP_INSTRUCTION_SETS.
function(admixsweep_per_instruction_set prefix)
  cmake_parse_arguments(ARG "" "INTO" "SOURCES;BASELINE_OPTIONS" ${ARGN})
  set(sets baseline)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    list(APPEND sets avx2)
  endif()
  foreach(set IN LISTS sets)
    set(lib ${prefix}_${set})
    add_library(${lib} OBJECT ${ARG_SOURCES})
    target_compile_definitions(${lib} PRIVATE ADMIXSWEEP_KERNEL_NS=kernel_${set})
    if(set STREQUAL "baseline")
      target_compile_definitions(${lib} PRIVATE ADMIXSWEEP_KERNEL_LANES=2)
      target_compile_options(${lib} PRIVATE ${ARG_BASELINE_OPTIONS})
    else()
      target_compile_definitions(${lib} PRIVATE ADMIXSWEEP_KERNEL_AVX2)
      target_compile_options(${lib} PRIVATE -mavx2 -mfma)
    endif()
    target_include_directories(${lib} PRIVATE $<TARGET_PROPERTY:admixsweep_kernel,INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(${lib} PRIVATE admixsweep::model admixsweep_options admixsweep_warnings)
    target_sources(${ARG_INTO} PRIVATE $<TARGET_OBJECTS:${lib}>)
  endforeach()
  set(ADMIXSWEEP_INSTRUCTION_SETS ${sets} PARENT_SCOPE)
endfunction()
