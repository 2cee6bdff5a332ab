# Each layer of the program is one library target whose public include
# directory holds only that layer's headers, staged in the build tree under
# the path they are included by (e.g. <build>/layers/admixsweep_engine/
# driver/engine/sweep.h, a link to src/driver/engine/sweep.h). A target sees
# the headers of its own layer and of the layers it links, and no others, so
# an include against the direction of the layers fails to compile.

# admixsweep_stage_headers(<target> <include path>): stages the headers (*.h)
# of the calling folder, not of its subfolders, as "<include path>/<name>.h"
# and makes the staging directory <target>'s public include directory.
function(admixsweep_stage_headers target include_path)
  set(stage ${PROJECT_BINARY_DIR}/layers/${target})
  # Staged afresh at every configure: a header moved away leaves no link behind.
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage}/${include_path})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${stage}/${include_path}/${name} SYMBOLIC)
  endforeach()
  # Build tree only: an installed package (numlib's) names its own directory.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${stage}>)
endfunction()
