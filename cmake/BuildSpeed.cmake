# How the build is made fast; none of it changes what the program or the tests do.
#
# SONAVERK_UNITY: each library and test program is compiled from a few large units (CMake's
# unity build) instead of one unit per source file, so the Qt, FFmpeg and GoogleTest headers
# are parsed a few times per target instead of once per file.
# SONAVERK_DEBUG_INFO: full (-g, the default of RelWithDebInfo), lines (-g1: enough for the
# sanitizers' and debuggers' file:line in a backtrace) or none (-g0). Debug information is
# most of the build folder's size and a good share of compile and link time; the test
# command's builds keep only what somebody reads there.
option(SONAVERK_UNITY "Compile each target from a few large units" ON)
set(SONAVERK_DEBUG_INFO "full" CACHE STRING "Debug information: full, lines or none")
set_property(CACHE SONAVERK_DEBUG_INFO PROPERTY STRINGS full lines none)

if(SONAVERK_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(SONAVERK_DEBUG_INFO STREQUAL "lines")
  add_compile_options(-g1)
elseif(NOT SONAVERK_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "SONAVERK_DEBUG_INFO must be full, lines or none, not ${SONAVERK_DEBUG_INFO}")
endif()

# Every target made from here on is a unity build unless it says otherwise. Batches of eight
# files keep both cores busy on the larger libraries.
set(CMAKE_UNITY_BUILD ${SONAVERK_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
