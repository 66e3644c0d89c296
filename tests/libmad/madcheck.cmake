# The two decoding backends of the differential checks (mad_backends.h),
# shared by the tests in tests/libmad/ and the fuzz target
# fuzz/libmad_diff_fuzzer.cpp. Included once, from either.
if(TARGET madcheck_project)
  return()
endif()
set(_madcheck_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(madcheck_project STATIC ${_madcheck_dir}/project_backend.cpp ${_madcheck_dir}/compare.cpp
            ${_madcheck_dir}/damage.cpp)
target_include_directories(madcheck_project PUBLIC ${_madcheck_dir})
target_link_libraries(madcheck_project PRIVATE PkgConfig::MAD)
# Debian's mad.h: this target must not see the project's.
add_library(madcheck_system STATIC ${_madcheck_dir}/system_backend.cpp)
target_include_directories(madcheck_system PRIVATE ${_madcheck_dir} ${SYSTEM_MAD_INCLUDE_DIRS})
target_link_libraries(madcheck_system PUBLIC ${CMAKE_DL_LIBS})
