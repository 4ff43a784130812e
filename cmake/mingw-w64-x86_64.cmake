# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model). Programs link the compiler's own libraries statically, so they need
# no DLL of the toolchain beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZTK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZTK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZTK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZTK_MINGW}-windres)
set(CMAKE_DLLTOOL ${ZTK_MINGW}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${ZTK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
