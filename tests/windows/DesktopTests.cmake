# Desktop integration on the tests' own X server: floating window, tray icon, settings dialog,
# and the desktop side of a running main window (tray, settings dialog, start with login).
add_executable(desktop_tests
  ${CMAKE_CURRENT_LIST_DIR}/../PrivateXTestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopFlowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopSettingsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptureAppsPanelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopMainDlgTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NoTrayTest.cpp)
target_link_libraries(desktop_tests PRIVATE sv_app sv_resources sv_testsupport Qt6::Test GTest::gtest)
sonaverk_warnings(desktop_tests)
# The live level of a program that plays on the real server.
set(SV_DESKTOP_LIVE "DesktopMainDlgTest.ChosenApplicationIsStoredAndReachesTheRecorder")
gtest_discover_tests(desktop_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "-${SV_DESKTOP_LIVE}")
gtest_discover_tests(desktop_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "${SV_DESKTOP_LIVE}"
  PROPERTIES LABELS realtime)

# `cmake --install` puts the program, its menu entry and its icon in the XDG places.
add_test(NAME DesktopInstall
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
          -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-root
          -P ${CMAKE_CURRENT_LIST_DIR}/DesktopInstallTest.cmake)
