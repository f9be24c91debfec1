# The interface in English and in Chinese: every window's texts in the one language (offscreen).
add_executable(language_tests
  ${CMAKE_CURRENT_LIST_DIR}/AppTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiLanguageTest.cpp)
target_link_libraries(language_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test
  GTest::gtest)
sonaverk_warnings(language_tests)
gtest_discover_tests(language_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
