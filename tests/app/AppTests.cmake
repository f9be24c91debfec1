# The program shell: main window controller and settings (offscreen), single instance (own X server).
add_executable(app_tests
  ${CMAKE_CURRENT_LIST_DIR}/AppTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainDlgTest.cpp)
target_link_libraries(app_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test GTest::gtest)
sonaverk_warnings(app_tests)
gtest_discover_tests(app_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# A second start of the real program against a running instance, on the test's own X server.
add_executable(single_instance_tests ${CMAKE_CURRENT_LIST_DIR}/SingleInstanceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../PrivateXTestMain.cpp)
target_link_libraries(single_instance_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test
  GTest::gtest)
target_compile_definitions(single_instance_tests PRIVATE SONAVERK_EXE="$<TARGET_FILE:sonaverk>")
add_dependencies(single_instance_tests sonaverk)
sonaverk_warnings(single_instance_tests)
gtest_discover_tests(single_instance_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# Command-line control of the real program (running instance, no instance, options).
add_executable(command_line_tests ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../PrivateXTestMain.cpp)
target_link_libraries(command_line_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test
  GTest::gtest)
target_compile_definitions(command_line_tests PRIVATE SONAVERK_EXE="$<TARGET_FILE:sonaverk>")
add_dependencies(command_line_tests sonaverk)
sonaverk_warnings(command_line_tests)
gtest_discover_tests(command_line_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 240)

# Desktop notifications, received by a stand-in daemon on a private session bus.
add_executable(notification_tests
  ${CMAKE_CURRENT_LIST_DIR}/NotificationTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tasks/TaskTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotificationStandIn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotificationStandIn.h)
set_target_properties(notification_tests PROPERTIES AUTOMOC ON)
target_link_libraries(notification_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test
  Qt6::DBus GTest::gtest)
sonaverk_warnings(notification_tests)
gtest_discover_tests(notification_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# Global shortcuts through a stand-in desktop portal on a private session bus.
add_executable(portal_tests
  ${CMAKE_CURRENT_LIST_DIR}/PortalTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortalStandIn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortalStandIn.h)
set_target_properties(portal_tests PROPERTIES AUTOMOC ON)
target_link_libraries(portal_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test
  Qt6::DBus GTest::gtest)
sonaverk_warnings(portal_tests)
gtest_discover_tests(portal_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
# The real program ended by a termination signal while a scheduled task records.
add_executable(termination_tests ${CMAKE_CURRENT_LIST_DIR}/TerminationTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tasks/TaskTestSupport.cpp)
target_link_libraries(termination_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test
  GTest::gtest)
target_compile_definitions(termination_tests PRIVATE SONAVERK_EXE="$<TARGET_FILE:sonaverk>")
add_dependencies(termination_tests sonaverk)
sonaverk_warnings(termination_tests)
gtest_discover_tests(termination_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 180)
