# Read after the project's project() in the Windows cross build (the toolchain
# names this file). Static libraries must follow the libraries that need
# them on the link line: i18n needs uc, uc needs its data library. FindICU
# keeps targets that already exist.
foreach(component data uc i18n)
  string(TOUPPER ${component} upper)
  if(NOT TARGET ICU::${component} AND EXISTS "${ICU_${upper}_LIBRARY_RELEASE}")
    add_library(ICU::${component} STATIC IMPORTED)
    set_target_properties(ICU::${component} PROPERTIES
      IMPORTED_LOCATION "${ICU_${upper}_LIBRARY_RELEASE}"
      INTERFACE_INCLUDE_DIRECTORIES "${ICU_INCLUDE_DIR}")
  endif()
endforeach()
if(TARGET ICU::uc AND TARGET ICU::data)
  set_property(TARGET ICU::uc PROPERTY INTERFACE_LINK_LIBRARIES ICU::data)
endif()
if(TARGET ICU::i18n AND TARGET ICU::uc)
  set_property(TARGET ICU::i18n PROPERTY INTERFACE_LINK_LIBRARIES ICU::uc)
endif()
