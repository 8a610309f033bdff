# Cross-builds groupsynth for Linux on s390x with Debian's cross compiler
# (package g++-s390x-linux-gnu). The program is linked statically, so that
# qemu-s390x runs it without a s390x system root:
#
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake \
#     -DGROUPSYNTH_TESTS=OFF
#   cmake --build build-s390x --target groupsynth
#   qemu-s390x build-s390x/groupsynth --seed 1 3 10 0.2 C out.txt
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Libraries and headers come from the cross compiler's own folders only.
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs run under qemu-user, e.g. by ctest, if a build ever needs to.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
# pkg-config looks only at the target's own .pc files: the build machine's
# libraries (libzstd, libdeflate) cannot be linked into this program, and a
# target without them builds without compression.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/s390x-linux-gnu/pkgconfig:/usr/s390x-linux-gnu/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
