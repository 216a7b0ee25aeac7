# Cross build of the 32-bit Windows DLL and executables with mingw-w64
# (Debian: g++-mingw-w64-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VCF_MINGW_PREFIX i686-w64-mingw32)
# The win32 thread model needs no winpthread DLL; fall back to the default
# alternative when the explicit variant is not there.
find_program(CMAKE_C_COMPILER NAMES ${VCF_MINGW_PREFIX}-gcc-win32 ${VCF_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VCF_MINGW_PREFIX}-g++-win32 ${VCF_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VCF_MINGW_PREFIX}-windres)

# The DLL runs on any x86 processor with SSE2: the byte scans compare
# sixteen bytes at a time.
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")

set(CMAKE_FIND_ROOT_PATH /usr/${VCF_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program and DLL carries its own copy of the compiler's runtime, so
# that they run (on Windows or under Wine) without libgcc/libstdc++ DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The framework loads the filter as vcfilter.dll and the utility library as
# orvut.dll: no "lib" prefix (applied after the platform's own rules).
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/mingw-rules.cmake)
