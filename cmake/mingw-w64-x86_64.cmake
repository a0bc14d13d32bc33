# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model: the win32
# model has no std::thread). KANAMIRU_WINDOWS_SYSROOT names the folder with the Windows
# builds of Qt and the other libraries (scripts/build-windows makes it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT KANAMIRU_WINDOWS_SYSROOT AND DEFINED ENV{KANAMIRU_WINDOWS_SYSROOT})
    set(KANAMIRU_WINDOWS_SYSROOT $ENV{KANAMIRU_WINDOWS_SYSROOT})
endif()
# try_compile projects see only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KANAMIRU_WINDOWS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${KANAMIRU_WINDOWS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must read the Windows libraries' .pc files, never the host's.
if(KANAMIRU_WINDOWS_SYSROOT)
    set(ENV{PKG_CONFIG_LIBDIR} "${KANAMIRU_WINDOWS_SYSROOT}/lib/pkgconfig:${KANAMIRU_WINDOWS_SYSROOT}/share/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Tests and test discovery run the Windows executables under wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(_wine NAMES wine wine64 NO_CMAKE_FIND_ROOT_PATH)
    if(_wine)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${_wine})
    endif()
endif()
