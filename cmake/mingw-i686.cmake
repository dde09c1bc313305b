# The win32 lane: a 32-bit Windows build cross-compiled with MinGW-w64 (Debian's
# g++-mingw-w64-i686), as a Windows server loads it. The compiler's "posix" thread model is
# used, since GoogleTest needs std::mutex, which GCC 12's "win32" model lacks; everything is
# linked statically (CMakeLists.txt), so nothing imports libwinpthread-1.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORBEX_MINGW_PREFIX i686-w64-mingw32)

find_program(QUORBEX_MINGW_CXX NAMES ${QUORBEX_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(QUORBEX_MINGW_CC NAMES ${QUORBEX_MINGW_PREFIX}-gcc-posix REQUIRED)
set(CMAKE_CXX_COMPILER ${QUORBEX_MINGW_CXX})
set(CMAKE_C_COMPILER ${QUORBEX_MINGW_CC})
set(CMAKE_RC_COMPILER ${QUORBEX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORBEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Built programs (the test suite, GoogleTest's discovery) run under Wine: CMakeLists.txt sets
# the emulator to a wrapper with a Wine prefix of the build tree's own.
set(QUORBEX_LANE "win32" CACHE STRING "build lane" FORCE)
