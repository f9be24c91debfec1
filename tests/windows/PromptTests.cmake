# Prompt dialogs and the combo box with icons (offscreen).
add_executable(prompt_tests
  ${CMAKE_CURRENT_LIST_DIR}/PromptTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SDlgTipTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PromptDialogsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SComboBoxExTest.cpp)
target_link_libraries(prompt_tests PRIVATE sv_windows sv_resources Qt6::Test GTest::gtest)
sonaverk_warnings(prompt_tests)
gtest_discover_tests(prompt_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
