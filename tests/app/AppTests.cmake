# The program shell: main window controller and settings (offscreen), single instance (own X server).
add_executable(app_tests
  ${CMAKE_CURRENT_LIST_DIR}/AppTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainDlgTest.cpp)
target_link_libraries(app_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test GTest::gtest)
sonaverk_warnings(app_tests)
gtest_discover_tests(app_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# A second start of the real program against a running instance, on the test's own X server.
add_executable(single_instance_tests ${CMAKE_CURRENT_LIST_DIR}/SingleInstanceTest.cpp)
target_link_libraries(single_instance_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test
  GTest::gtest)
target_compile_definitions(single_instance_tests PRIVATE SONAVERK_EXE="$<TARGET_FILE:sonaverk>")
add_dependencies(single_instance_tests sonaverk)
sonaverk_warnings(single_instance_tests)
gtest_discover_tests(single_instance_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# The real program ended by a termination signal while a scheduled task records.
add_executable(termination_tests ${CMAKE_CURRENT_LIST_DIR}/TerminationTest.cpp)
target_link_libraries(termination_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test
  GTest::gtest)
target_compile_definitions(termination_tests PRIVATE SONAVERK_EXE="$<TARGET_FILE:sonaverk>")
add_dependencies(termination_tests sonaverk)
sonaverk_warnings(termination_tests)
gtest_discover_tests(termination_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 180)
