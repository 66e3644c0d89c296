# libmad for the Linux build: the project's own, built by
# scripts/build-libmad.sh from the original source tarball of Debian's
# source package with the fixes in third_party/libmad/ (the same source and
# fixes as the Windows DLL's), and linked statically under the name
# PkgConfig::MAD. Debian's libmad0 stays installed as the reference that the
# differential tests compare with (PkgConfig::SYSTEM_MAD, and
# dlopen("libmad.so.0") in tests/libmad/).
#
# QUELVANE_LIBMAD_PREFIX names a libmad already built there (the fuzz build
# builds one with its instrumentation); without it libmad is built at
# configure time into the build tree, with this build's C compiler and flags
# (sanitizers included), position-independent code for libquelvane.so and
# hidden symbols, so that the shared library exports only its two functions.
set(QUELVANE_LIBMAD_PREFIX "" CACHE PATH "A libmad built by scripts/build-libmad.sh (include/, lib/); empty: build one")

set(_libmad_script ${PROJECT_SOURCE_DIR}/scripts/build-libmad.sh)
file(GLOB _libmad_patches ${PROJECT_SOURCE_DIR}/third_party/libmad/*.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_libmad_script} ${_libmad_patches})

if(QUELVANE_LIBMAD_PREFIX)
  set(_libmad_prefix ${QUELVANE_LIBMAD_PREFIX})
else()
  set(_libmad_prefix ${CMAKE_BINARY_DIR}/libmad)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _build_type)
  set(_libmad_cflags "-O2 -g -fPIC -fvisibility=hidden ${CMAKE_C_FLAGS}")
  # The synthesis filter walks its window table with pointers set before a
  # row and indexes past the row's end, always inside the table: the
  # array-bounds check of a sanitizer build would stop there.
  if(CMAKE_C_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
    string(APPEND _libmad_cflags " -fno-sanitize=bounds")
  endif()
  message(STATUS "libmad: building the project's libmad into ${_libmad_prefix}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env CC=${CMAKE_C_COMPILER} "CFLAGS=${_libmad_cflags}"
            ${_libmad_script} ${_libmad_prefix}
    RESULT_VARIABLE _libmad_result)
  if(NOT _libmad_result EQUAL 0)
    message(FATAL_ERROR "scripts/build-libmad.sh failed (run scripts/setup.sh first: it adds the deb-src entry)")
  endif()
endif()
if(NOT EXISTS "${_libmad_prefix}/lib/libmad.a")
  message(FATAL_ERROR "No libmad.a under ${_libmad_prefix}")
endif()
add_library(PkgConfig::MAD STATIC IMPORTED)
set_target_properties(PkgConfig::MAD PROPERTIES
  IMPORTED_LOCATION "${_libmad_prefix}/lib/libmad.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_libmad_prefix}/include")
set(QUELVANE_LIBMAD_DIR ${_libmad_prefix})
