# The recording flow of the main window: real windows on the test display, real capture and
# playback on a PulseAudio server of each test's own.
add_executable(flow_tests
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestFixture.h
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestFixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestRecording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowTestClose.cpp)
target_link_libraries(flow_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test Qt6::DBus GTest::gtest)
set_target_properties(flow_tests PROPERTIES AUTOMOC ON)
sonaverk_warnings(flow_tests)
gtest_discover_tests(flow_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# The recording flow's rules against a fake view, recorder and task starts (offscreen, fast).
add_executable(flow_rule_tests
  ${CMAKE_CURRENT_LIST_DIR}/AppTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowFakes.h
  ${CMAKE_CURRENT_LIST_DIR}/FlowFakes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowRulesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tasks/TaskTestSupport.cpp)
target_link_libraries(flow_rule_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test GTest::gtest)
sonaverk_warnings(flow_rule_tests)
gtest_discover_tests(flow_rule_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)
