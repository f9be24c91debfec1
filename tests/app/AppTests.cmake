# The program shell: main window controller and settings (offscreen), single instance (own X server).
add_executable(app_tests
  ${CMAKE_CURRENT_LIST_DIR}/AppTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainDlgTest.cpp)
target_link_libraries(app_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test GTest::gtest)
sonaverk_warnings(app_tests)
gtest_discover_tests(app_tests DISCOVERY_MODE PRE_TEST)
