# The library as a DLL for 32-bit Windows hosts: only the pieces that apply
# there (no Cairo, fontconfig, libjpeg or libpng: GDI+ draws and encodes), no
# command-line tool, no GoogleTest suites; the tests in tests/windows run the
# DLL under Wine instead.

# SSE2 arithmetic: the x87 default of 32-bit x86 keeps 80-bit intermediates,
# which would change the lowest bits of levels and colours. Fused
# multiply-adds stay off as everywhere (-ffp-contract=off above).
add_compile_options(-msse2 -mfpmath=sse)

# The DLL and the test programs side by side, where Windows looks for a
# program's DLLs first.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The runtime of the compiler goes into the DLL, so that it imports nothing
# but system DLLs.
add_link_options(-static-libgcc -static-libstdc++)

# libmad, built from its original source with our fixes by
# scripts/build-libmad.sh, under the name the frame source links to.
set(QUELVANE_LIBMAD_PREFIX "${CMAKE_BINARY_DIR}/libmad" CACHE PATH
    "Where scripts/build-libmad.sh put libmad for ${CMAKE_SYSTEM_NAME} (include/, lib/)")
if(NOT EXISTS "${QUELVANE_LIBMAD_PREFIX}/lib/libmad.a")
  message(FATAL_ERROR "No libmad.a under ${QUELVANE_LIBMAD_PREFIX}: run "
    "scripts/build-libmad.sh ${QUELVANE_LIBMAD_PREFIX} i686-w64-mingw32 first")
endif()
add_library(PkgConfig::MAD STATIC IMPORTED)
set_target_properties(PkgConfig::MAD PROPERTIES
  IMPORTED_LOCATION "${QUELVANE_LIBMAD_PREFIX}/lib/libmad.a"
  INTERFACE_INCLUDE_DIRECTORIES "${QUELVANE_LIBMAD_PREFIX}/include")
