# Cross build for ARM Linux. By default Debian's armel toolchain
# (crossbuild-essential-armel: ARMv5TE, soft-float EABI); another toolchain,
# such as the handheld's own or Debian's arm64 one (aarch64-linux-gnu-), is
# named by its prefix and its root:
#   -DCRAWLWAY_ARM_PREFIX=/opt/handheld/bin/arm-linux-   (compilers ${prefix}gcc, ${prefix}g++)
#   -DCRAWLWAY_ARM_SYSROOT=/opt/handheld/sysroot         (headers, libraries and .pc files)
# With a sysroot and qemu-arm (qemu-aarch64) on the host, tests run under user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)

set(CRAWLWAY_ARM_PREFIX "arm-linux-gnueabi-" CACHE STRING "ARM toolchain prefix")
# A 64-bit toolchain's prefix starts with its processor, and qemu has a
# program of that name for it.
get_filename_component(crawlway_prefix_name ${CRAWLWAY_ARM_PREFIX} NAME)
if(crawlway_prefix_name MATCHES "^aarch64")
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
else()
  set(CMAKE_SYSTEM_PROCESSOR arm)
endif()
set(CRAWLWAY_ARM_SYSROOT "" CACHE PATH "root of the ARM target's headers and libraries")
# CMake reads this file again for its own test compilations.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CRAWLWAY_ARM_PREFIX CRAWLWAY_ARM_SYSROOT)

set(CMAKE_C_COMPILER ${CRAWLWAY_ARM_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${CRAWLWAY_ARM_PREFIX}g++)
# GCC notes, for every std::vector<double> of the data tool, that its way of
# passing them changed in GCC 7.1; nothing here mixes code of both sides.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

if(CRAWLWAY_ARM_SYSROOT)
  set(CMAKE_SYSROOT ${CRAWLWAY_ARM_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH ${CRAWLWAY_ARM_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

  # pkg-config reads the target's .pc files only, and prefixes their paths
  # with the root. Debian keeps them under the multiarch triplet.
  get_filename_component(crawlway_triplet ${CRAWLWAY_ARM_PREFIX} NAME)
  string(REGEX REPLACE "-$" "" crawlway_triplet "${crawlway_triplet}")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CRAWLWAY_ARM_SYSROOT})
  set(ENV{PKG_CONFIG_LIBDIR}
    "${CRAWLWAY_ARM_SYSROOT}/usr/lib/${crawlway_triplet}/pkgconfig:${CRAWLWAY_ARM_SYSROOT}/usr/lib/pkgconfig:${CRAWLWAY_ARM_SYSROOT}/usr/share/pkgconfig")

  # Test programs run under qemu's user mode with the root's loader and
  # libraries. The processor (QEMU_CPU) and extra library paths
  # (QEMU_SET_ENV=LD_LIBRARY_PATH=...) come from the environment at run time.
  find_program(CRAWLWAY_QEMU_ARM qemu-${CMAKE_SYSTEM_PROCESSOR})
  if(CRAWLWAY_QEMU_ARM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CRAWLWAY_QEMU_ARM} -L ${CRAWLWAY_ARM_SYSROOT})
  endif()
endif()
