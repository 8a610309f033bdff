# Cross-builds groupsynth for Linux on s390x with Debian's cross compiler
# (package g++-s390x-linux-gnu). The program is linked statically, so that
# qemu-s390x runs it without a s390x system root:
#
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake \
#     -DGROUPSYNTH_TESTS=OFF
#   cmake --build build-s390x --target groupsynth
#   qemu-s390x build-s390x/groupsynth --seed 1 3 10 0.2 C out.txt
set(GROUPSYNTH_CROSS_TARGET s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
