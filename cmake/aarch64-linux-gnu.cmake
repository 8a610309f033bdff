# Cross-builds groupsynth for Linux on aarch64 with Debian's cross compiler
# (package g++-aarch64-linux-gnu). The program is linked statically, so that
# qemu-aarch64 runs it without a aarch64 system root:
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DGROUPSYNTH_TESTS=OFF
#   cmake --build build-aarch64 --target groupsynth
#   qemu-aarch64 build-aarch64/groupsynth --seed 1 3 10 0.2 C out.txt
set(GROUPSYNTH_CROSS_TARGET aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
