# Cross-builds groupsynth for Linux on aarch64 with Debian's cross compiler
# (package g++-aarch64-linux-gnu). The program is linked statically, so that
# qemu-aarch64 runs it without a aarch64 system root:
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DGROUPSYNTH_TESTS=OFF
#   cmake --build build-aarch64 --target groupsynth
#   qemu-aarch64 build-aarch64/groupsynth --seed 1 3 10 0.2 C out.txt
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Libraries and headers come from the cross compiler's own folders only.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs run under qemu-user, e.g. by ctest, if a build ever needs to.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# pkg-config looks only at the target's own .pc files: the build machine's
# libraries (libzstd, libdeflate) cannot be linked into this program, and a
# target without them builds without compression.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/aarch64-linux-gnu/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
