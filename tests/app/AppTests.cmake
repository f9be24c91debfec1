# Offscreen (Qt's offscreen platform, the main in AppTestMain.cpp): the main window controller
# and settings; the recording flow's rules against a fake view, recorder and task starts; the
# interface in English and in Chinese (the choice of language, every window's texts in the one
# language, a translation for every Chinese text of the code and layouts); the rules of the
# call detection and the silence watch's neighbours.
add_executable(app_tests
  ${CMAKE_CURRENT_LIST_DIR}/AppTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainDlgTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerPanelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowFakes.h
  ${CMAKE_CURRENT_LIST_DIR}/FlowFakes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowRulesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tasks/TaskTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiLanguageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LanguageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranslationCoverageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallDetectorTest.cpp)
target_link_libraries(app_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test GTest::gtest)
target_compile_definitions(app_tests PRIVATE SONAVERK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
sonaverk_warnings(app_tests)
set(SV_APP_FAST "*AppCommands.*:*FlowRulesTest.*:*CallEnd.*:*CallRule.*:*CallStart.*")
gtest_discover_tests(app_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "${SV_APP_FAST}"
  PROPERTIES TIMEOUT 60)
gtest_discover_tests(app_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "-${SV_APP_FAST}"
  PROPERTIES TIMEOUT 120)

# On the test's own X server (the main in PrivateXTestMain.cpp): global hotkeys (key
# translation, X11 grabs and the stored table), a second start of the real program against a
# running instance, and command-line control of the real program (running instance, no
# instance, options).
add_executable(app_x_tests
  ${CMAKE_CURRENT_LIST_DIR}/../PrivateXTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HotKeyRegistrarTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HotKeyStoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HotKeyMainDlgTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstanceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp)
target_link_libraries(app_x_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test GTest::gtest)
target_compile_definitions(app_x_tests PRIVATE SONAVERK_EXE="$<TARGET_FILE:sonaverk>")
add_dependencies(app_x_tests sonaverk)
# Includes Xlib, whose macros break the Qt headers of the files after it in a unity unit.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/HotKeyRegistrarTest.cpp
 PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
sonaverk_warnings(app_x_tests)
gtest_discover_tests(app_x_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "*HotKey*")
gtest_discover_tests(app_x_tests DISCOVERY_MODE PRE_TEST
  TEST_FILTER "*ProgramTitleTest.*:*SingleInstanceTest.*" PROPERTIES TIMEOUT 120)
gtest_discover_tests(app_x_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "*CommandLineTest.*"
  PROPERTIES TIMEOUT 240)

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
