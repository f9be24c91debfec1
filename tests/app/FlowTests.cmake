# The recording flow of the main window: real windows on the test display, real capture and
# playback on a PulseAudio server of each test's own.
add_executable(flow_tests
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestFixture.h
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestFixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestRecording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestClose.cpp)
target_link_libraries(flow_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test Qt6::DBus GTest::gtest)
set_target_properties(flow_tests PROPERTIES AUTOMOC ON)
sonaverk_warnings(flow_tests)
gtest_discover_tests(flow_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS realtime)
