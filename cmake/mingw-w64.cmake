# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# KORVAT_WINDOWS_SDK names the folder that `scripts/windows sdk` filled with OpenSSL, libpq,
# GoogleTest and Qt for Windows; without it only the MinGW runtime is searched (the SDK's own build).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_AR ${_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triplet}-ranlib CACHE FILEPATH "")

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVAT_WINDOWS_SDK)
if(NOT KORVAT_WINDOWS_SDK AND DEFINED ENV{KORVAT_WINDOWS_SDK})
  set(KORVAT_WINDOWS_SDK $ENV{KORVAT_WINDOWS_SDK})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet})
if(KORVAT_WINDOWS_SDK)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${KORVAT_WINDOWS_SDK})
  list(APPEND CMAKE_PREFIX_PATH ${KORVAT_WINDOWS_SDK})
endif()

# Programs run on the build machine; headers, libraries and packages come from the target's folders.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
