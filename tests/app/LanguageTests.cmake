# The interface in English and in Chinese: the choice of language, every window's texts in the
# one language (offscreen), and a translation for every Chinese text of the code and layouts.
add_executable(language_tests
  ${CMAKE_CURRENT_LIST_DIR}/AppTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiLanguageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LanguageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranslationCoverageTest.cpp)
target_link_libraries(language_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test
  GTest::gtest)
target_compile_definitions(language_tests PRIVATE SONAVERK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
sonaverk_warnings(language_tests)
gtest_discover_tests(language_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
