# Include roots that make the layer table a rule. Every include is written
# from the source root ("formats/png_file.h"), but no target sees the source
# root: a target gets an include root in the build tree holding a link to its
# own folder (or to its own headers only) and passes it on to the targets that
# link it. A target therefore finds exactly the headers of the targets it
# links, and an include of a layer it does not link fails to build.

set(PAVA_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# pava_include_root(<target> <folder> [HEADERS <file>...])
# Gives <target> an include root in which <folder> (relative to the source
# root) stands for the source folder, or, with HEADERS, holds only those
# files of it. Libraries pass the root on (PUBLIC, INTERFACE), programs keep
# it to themselves.
function(pava_include_root target folder)
  cmake_parse_arguments(arg "" "" "HEADERS" ${ARGN})
  set(root ${PAVA_INCLUDE_ROOT}/${target})
  file(REMOVE_RECURSE ${root})
  if(arg_HEADERS)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${arg_HEADERS})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
