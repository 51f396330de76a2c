# lr_glob_sources(<out> <pattern>...): the files of the current source folder that match
# the patterns, re-globbed at build time so a new file needs no CMakeLists edit.
function(lr_glob_sources out)
  set(sources)
  foreach(pattern IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND sources ${found})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
