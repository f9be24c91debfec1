# Global hotkeys: key translation, X11 grabs (on the tests' own X server) and the stored table.
add_executable(hotkey_tests
  ${CMAKE_CURRENT_LIST_DIR}/../PrivateXTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HotKeyRegistrarTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HotKeyStoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HotKeyMainDlgTest.cpp)
target_link_libraries(hotkey_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test GTest::gtest)
sonaverk_warnings(hotkey_tests)
gtest_discover_tests(hotkey_tests DISCOVERY_MODE PRE_TEST)
