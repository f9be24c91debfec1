# The Debian package, made by CPack from the build tree (`cpack -G DEB` in the build folder):
# whatever `cmake --install` puts under /usr, with the dependencies dpkg-shlibdeps finds in the
# program's shared libraries plus the run-time pieces no library link names.
# Packaging installs what is built; it does not first build every test and benchmark (build
# the program, then package it).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonaverk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(SONAVERK_PACKAGE_MAINTAINER "Sonaverk developers <sonaverk@localhost>" CACHE STRING
  "Maintainer field of the Debian package (name <address>)")
set(CPACK_PACKAGE_CONTACT "${SONAVERK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recorder for voice calls and chats")
set(CPACK_PACKAGE_DESCRIPTION
  "Sonaverk records the microphone, the sound the computer plays, or both mixed into one\n\
track, into MP3, WAV, OGG, FLAC, MP2, M4A, AC3 or WMA files with tags. It pauses,\n\
splits long recordings into parts, stops by itself when the disk is full, keeps a\n\
list of recordings, runs scheduled recordings, and lives in a tray icon, a floating\n\
window and global hotkeys.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Appended to what dpkg-shlibdeps finds: Qt loads its SVG icon engine as a plug-in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# A sound server to record from, and a font for the Chinese names the program gives its export
# folder and recordings, which show in every language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, fonts-noto-cjk")
include(CPack)
