# A stand-in level meter: a peak-detect record stream and a playback stream of one program.
add_executable(level_meter_child ${CMAKE_CURRENT_LIST_DIR}/LevelMeterChild.cpp)
target_link_libraries(level_meter_child PRIVATE PkgConfig::PULSE m)
sonaverk_warnings(level_meter_child)

# Silence watch and call detection of the running program: a real sound server, real
# recordings, and a stand-in notification daemon on a private session bus.
add_executable(call_tests
  ${CMAKE_CURRENT_LIST_DIR}/SilenceWatchAppTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallDetectionAppTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotificationStandIn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotificationStandIn.h)
set_target_properties(call_tests PROPERTIES AUTOMOC ON)
target_link_libraries(call_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test
  Qt6::DBus GTest::gtest)
target_compile_definitions(call_tests PRIVATE LEVEL_METER_CHILD="$<TARGET_FILE:level_meter_child>")
add_dependencies(call_tests level_meter_child)
sonaverk_warnings(call_tests)
gtest_discover_tests(call_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 180 LABELS realtime)
