# Ruffle, the Flash emulator the player bundles: its self-hosted web package,
# fetched from npm by scripts/install-ruffle (never committed). The program
# finds it beside its executable (build tree) or in its data folder.
include(GNUInstallDirs)
set(RUFFLE_DIR "${PROJECT_SOURCE_DIR}/third_party/ruffle" CACHE PATH "Ruffle's self-hosted web package")
if(NOT EXISTS "${RUFFLE_DIR}/ruffle.js")
  message(FATAL_ERROR "Ruffle is missing in ${RUFFLE_DIR}: run scripts/install-deps (or scripts/install-ruffle)")
endif()
file(GLOB RUFFLE_FILES CONFIGURE_DEPENDS "${RUFFLE_DIR}/*.js" "${RUFFLE_DIR}/*.wasm")
file(GLOB RUFFLE_LICENSES CONFIGURE_DEPENDS "${RUFFLE_DIR}/LICENSE*")

set(RUFFLE_STAMP "${CMAKE_CURRENT_BINARY_DIR}/ruffle.stamp")
add_custom_command(OUTPUT "${RUFFLE_STAMP}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ruffle"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ruffle"
  COMMAND ${CMAKE_COMMAND} -E copy ${RUFFLE_FILES} ${RUFFLE_LICENSES} "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ruffle/"
  COMMAND ${CMAKE_COMMAND} -E touch "${RUFFLE_STAMP}"
  DEPENDS ${RUFFLE_FILES} ${RUFFLE_LICENSES}
  COMMENT "Copying Ruffle beside the player")
add_custom_target(ruffle_files ALL DEPENDS "${RUFFLE_STAMP}")
add_dependencies(ostrel_gui ruffle_files)

install(FILES ${RUFFLE_FILES} ${RUFFLE_LICENSES} DESTINATION ${OSTREL_INSTALL_GAMEDATADIR}/ruffle)
