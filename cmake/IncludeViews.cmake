# The layering, enforced by the compiler: each core library sees the project
# only through a folder of links to the folders it may include, so an include
# of anything else (app/, ui/, another subsystem's core) is a missing header.
# wx is out of reach too, as no core is given its include folders. Nothing is
# exported: the program, the tool, the tests and the benchmarks add the
# project root themselves.
function(ostrel_include_view target)
  set(view ${PROJECT_BINARY_DIR}/include-views/${target})
  file(MAKE_DIRECTORY ${view})
  # Links of an earlier configuration go, so a folder taken off the list is gone.
  file(GLOB stale LIST_DIRECTORIES true ${view}/*)
  if(stale)
    file(REMOVE ${stale})
  endif()
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
  set_property(TARGET ${target} PROPERTY OSTREL_INCLUDE_VIEW ${view})
endfunction()
