# What both Windows toolchains share: Debian's mingw-w64 cross compilers
# (the POSIX-threads variant, which the standard library's threads need),
# programs linked statically so that no mingw DLL must lie beside them, and
# wine64 to run the 64-bit tests. Included with TARVEX_MINGW_TARGET set.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TARVEX_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVEX_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVEX_MINGW_TARGET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TARVEX_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# The objdump that reads this width's files.
set(TARVEX_MINGW_OBJDUMP ${TARVEX_MINGW_TARGET}-objdump)
