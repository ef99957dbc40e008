# 64-bit Windows with Debian's mingw-w64; the tests run under wine64.
set(TARVEX_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
# The compiler of the other width, for a library the 64-bit program must refuse.
set(TARVEX_OTHER_WIDTH_CXX i686-w64-mingw32-g++-posix)
set(TARVEX_OTHER_WIDTH_OBJDUMP i686-w64-mingw32-objdump)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
find_program(TARVEX_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVEX_WINE64})
