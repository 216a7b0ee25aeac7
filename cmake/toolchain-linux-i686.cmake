# 32-bit x86 Linux build on a 64-bit Debian machine with g++-multilib:
# the host compilers with -m32.  The system stays Linux (not a cross build),
# so the test programs run directly and test discovery works as usual.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# _FILE_OFFSET_BITS=64: a 64-bit off_t as on the 64-bit build, so that the
# host's file object and its tests address files beyond 2 GiB.
set(CMAKE_C_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
# SSE2, which every processor the 32-bit builds run on has: the byte
# scans compare sixteen bytes at a time.
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Look for 32-bit packages (e.g. libgtest-dev:i386) in Debian's multiarch
# directory; the 64-bit ones under x86_64-linux-gnu are not considered.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
