# Cross-building kdx_intro.exe with Debian's mingw-w64 (x86_64, win32 thread model).
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKDX_PLATFORM=win32 ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KDX_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "target triple of the mingw-w64 tools")
find_program(CMAKE_C_COMPILER ${KDX_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER ${KDX_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER ${KDX_MINGW_PREFIX}-windres)
find_program(CMAKE_STRIP ${KDX_MINGW_PREFIX}-strip)

set(CMAKE_FIND_ROOT_PATH /usr/${KDX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# one self-contained exe: libgcc, libstdc++ and the threads runtime linked in
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
