# Installs the built program into a fresh prefix and checks that a desktop finds it there: the
# program, its menu entry with name (English, Chinese for Chinese locales), icon, command and
# categories, and the icon itself.
# Run with -DBUILD_DIR=<build tree> -DPREFIX=<empty folder to install into>.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${PREFIX}/share/applications/sonaverk.desktop")
foreach(file bin/sonaverk share/applications/sonaverk.desktop
             share/icons/hicolor/scalable/apps/sonaverk.svg)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

file(READ "${entry}" content)
foreach(expected "Type=Application" "Name=Sonaverk" "Name[zh]=岚音语音聊天录音软件" "Exec=sonaverk" "Icon=sonaverk")
  string(FIND "${content}" "\n${expected}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the menu entry lacks the line ${expected}")
  endif()
endforeach()
# The categories of audio recorders (a list of its own: the semicolons are the entry's).
string(FIND "${content}" "\nCategories=AudioVideo;Audio;Recorder;\n" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the menu entry lacks the audio recorder categories")
endif()

# The icon named by the entry is the one installed (an SVG document).
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/sonaverk.svg" icon LIMIT 200)
if(NOT icon MATCHES "<svg")
  message(FATAL_ERROR "the installed icon is no SVG image")
endif()

find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE valid)
  if(NOT valid EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate refused the entry")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
