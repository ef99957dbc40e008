# 32-bit Windows with Debian's mingw-w64. This machine's kernel cannot run
# 32-bit programs, so the build is compiled and its files checked, not run.
set(TARVEX_MINGW_TARGET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(TARVEX_OTHER_WIDTH_CXX x86_64-w64-mingw32-g++-posix)
set(TARVEX_OTHER_WIDTH_OBJDUMP x86_64-w64-mingw32-objdump)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
