#ifndef ADMIXSWEEP_TESTS_FUZZ_PARAMS_TARGET_H
#define ADMIXSWEEP_TESTS_FUZZ_PARAMS_TARGET_H

#include <cstddef>
#include <cstdint>
#include <string>

// Feeds `size` bytes (size >= 1) as a parameter file through read_parameters
// and check_grid and checks what a caller may rely on:
// - a failure carries a message of printable ASCII of at most 400 characters
//   and a line between 0 and the number of lines of the input;
// - a success records strictly increasing range lines from 2 on, and the grid
//   check gives a point count of at least 1;
// - the outcome agrees with a plain transcription of the reading sequence
//   (one fscanf of "%lf %lf %lld" per range, counts beyond 32 bits refused):
//   both succeed with bit-identical tables, or both fail at the same range.
// Returns an empty string when all of this holds, otherwise what failed.
// Never runs the sweep.
std::string check_parameter_bytes(const std::uint8_t* data, std::size_t size);

#endif
