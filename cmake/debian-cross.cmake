# What the cross toolchain files share: Debian's cross compiler for
# GROUPSYNTH_CROSS_TARGET (aarch64, s390x, ...; package
# g++-TARGET-linux-gnu), the program linked statically so that
# qemu-TARGET runs it without a system root of that processor. A toolchain
# file sets GROUPSYNTH_CROSS_TARGET and includes this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${GROUPSYNTH_CROSS_TARGET})
set(CMAKE_CXX_COMPILER ${GROUPSYNTH_CROSS_TARGET}-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Libraries and headers come from the cross compiler's own folders only.
set(CMAKE_FIND_ROOT_PATH /usr/${GROUPSYNTH_CROSS_TARGET}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs run under qemu-user, e.g. by ctest, if a build ever needs to.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${GROUPSYNTH_CROSS_TARGET})
# pkg-config looks only at the target's own .pc files: the build machine's
# libraries (libzstd, libdeflate) cannot be linked into this program, and a
# target without them builds without compression.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${GROUPSYNTH_CROSS_TARGET}-linux-gnu/pkgconfig:/usr/${GROUPSYNTH_CROSS_TARGET}-linux-gnu/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
