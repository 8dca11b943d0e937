# wxWidgets for the Windows cross build, straight from the cross-built
# wx-config: CMake's own FindwxWidgets finds no libraries in a MinGW cross
# build. Sets what the project reads from CMake's module: wxWidgets_FOUND,
# wxWidgets_INCLUDE_DIRS, wxWidgets_DEFINITIONS, wxWidgets_CXX_FLAGS,
# wxWidgets_LIBRARIES, wxWidgets_VERSION_STRING.
find_program(wxWidgets_CONFIG_EXECUTABLE wx-config)
set(_wx_config sh "${wxWidgets_CONFIG_EXECUTABLE}")
string(REPLACE ";" "," _wx_components "${wxWidgets_FIND_COMPONENTS}")
execute_process(COMMAND ${_wx_config} --version
                OUTPUT_VARIABLE wxWidgets_VERSION_STRING OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND ${_wx_config} --cxxflags
                OUTPUT_VARIABLE _wx_cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _wx_result_cxx ERROR_QUIET)
execute_process(COMMAND ${_wx_config} --libs ${_wx_components}
                OUTPUT_VARIABLE _wx_libs OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _wx_result_libs ERROR_QUIET)

set(wxWidgets_INCLUDE_DIRS)
set(wxWidgets_DEFINITIONS)
set(wxWidgets_CXX_FLAGS)
set(wxWidgets_LIBRARIES)
if(_wx_result_cxx EQUAL 0 AND _wx_result_libs EQUAL 0)
  separate_arguments(_wx_cxxflags UNIX_COMMAND "${_wx_cxxflags}")
  foreach(arg IN LISTS _wx_cxxflags)
    if(arg MATCHES "^-I(.*)$")
      list(APPEND wxWidgets_INCLUDE_DIRS "${CMAKE_MATCH_1}")
    elseif(arg MATCHES "^-D(.*)$")
      list(APPEND wxWidgets_DEFINITIONS "${CMAKE_MATCH_1}")
    else()
      list(APPEND wxWidgets_CXX_FLAGS "${arg}")
    endif()
  endforeach()
  separate_arguments(wxWidgets_LIBRARIES UNIX_COMMAND "${_wx_libs}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(wxWidgets
  REQUIRED_VARS wxWidgets_LIBRARIES wxWidgets_INCLUDE_DIRS
  VERSION_VAR wxWidgets_VERSION_STRING)
