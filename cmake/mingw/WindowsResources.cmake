# ostrel_windows_resources(<target>): links dist/windows/OstrelGamePlayer.rc
# (icon, version information, manifest, wx's own resources) into <target>.
# windres runs as a custom command rather than as CMake's RC language, which
# would hand it the targets' C++ options (-Wall, -mthreads). The icon file is
# made from resources/icon-*.png by dist/windows/make-icon.
function(ostrel_windows_resources target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH cmake)
  cmake_path(GET cmake PARENT_PATH root)
  set(windows ${root}/dist/windows)
  set(pngs)
  foreach(size 16 32 48 64 128 256)
    list(APPEND pngs ${root}/resources/icon-${size}.png)
  endforeach()
  add_custom_command(OUTPUT ${dir}/OstrelGamePlayer.ico
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND sh ${windows}/make-icon ${dir}/OstrelGamePlayer.ico ${pngs}
    DEPENDS ${windows}/make-icon ${pngs}
    VERBATIM)

  # VERSIONINFO wants four numbers.
  set(numbers ${PROJECT_VERSION_MAJOR})
  foreach(part MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      string(APPEND numbers ",0")
    else()
      string(APPEND numbers ",${PROJECT_VERSION_${part}}")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/Version.h
       CONTENT "#define OSTREL_VERSION_NUMBERS ${numbers}\n#define OSTREL_VERSION_TEXT \"${PROJECT_VERSION}\"\n")

  set(flags -I${dir} -I${windows})
  foreach(include IN LISTS wxWidgets_INCLUDE_DIRS)
    list(APPEND flags -I${include})
  endforeach()
  foreach(definition IN LISTS wxWidgets_DEFINITIONS)
    list(APPEND flags -D${definition})
  endforeach()
  set(object ${dir}/OstrelGamePlayer.rc.obj)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} --preprocessor=${CMAKE_CXX_COMPILER} --preprocessor-arg=-E
            --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED
            ${flags} -O coff -i ${windows}/OstrelGamePlayer.rc -o ${object}
    DEPENDS ${windows}/OstrelGamePlayer.rc ${windows}/OstrelGamePlayer.manifest ${dir}/OstrelGamePlayer.ico
            ${dir}/Version.h
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${object})
endfunction()
