# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, over the
# libraries that scripts/install-deps-windows builds into its cache.
# The posix threads variant: the win32 one has no std::thread/std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT DEFINED OSTREL_WINDEPS)
  if(DEFINED ENV{OSTREL_WINDEPS})
    set(OSTREL_WINDEPS "$ENV{OSTREL_WINDEPS}")
  else()
    set(OSTREL_WINDEPS "$ENV{HOME}/.cache/ostrel-windeps")
  endif()
endif()
set(OSTREL_WINDEPS "${OSTREL_WINDEPS}" CACHE PATH "Folder of the Windows dependencies (scripts/install-deps-windows)")
# try_compile projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSTREL_WINDEPS)
set(_deps "${OSTREL_WINDEPS}/prefix")

# Libraries and headers only from the MinGW sysroot and the cache; programs
# (wine, makensis) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${_deps}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${_deps}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One .exe that runs without MinGW's DLLs beside it; ICU and libsodium are
# static libraries, so their headers must not ask for dllimport.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_C_FLAGS_INIT "-DU_STATIC_IMPLEMENTATION -DSODIUM_STATIC")
set(CMAKE_CXX_FLAGS_INIT "-DU_STATIC_IMPLEMENTATION -DSODIUM_STATIC")

# ICU's static libraries carry an "s" that FindICU looks for with MSVC only.
set(ICU_ROOT "${_deps}")
set(ICU_INCLUDE_DIR "${_deps}/include" CACHE PATH "")
set(ICU_UC_LIBRARY_RELEASE "${_deps}/lib/libsicuuc.a" CACHE FILEPATH "")
set(ICU_I18N_LIBRARY_RELEASE "${_deps}/lib/libsicuin.a" CACHE FILEPATH "")
set(ICU_DATA_LIBRARY_RELEASE "${_deps}/lib/libsicudt.a" CACHE FILEPATH "")
# OpenSSL's static libraries; FindOpenSSL adds what they need of the system.
set(OPENSSL_ROOT_DIR "${_deps}")
set(OPENSSL_USE_STATIC_LIBS TRUE)
# The project's own targets for them, in a static link's order.
set(CMAKE_PROJECT_OstrelGamePlayer_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/mingw/Targets.cmake")

# wxMSW from its own wx-config, never the build machine's GTK one.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/mingw")
set(wxWidgets_CONFIG_EXECUTABLE "${_deps}/bin/wx-config" CACHE FILEPATH "")

# Tests (and gtest_discover_tests) run under wine.
find_program(OSTREL_WINE NAMES wine)
if(OSTREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${OSTREL_WINE}")
endif()
