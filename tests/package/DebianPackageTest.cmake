# Builds the Debian package with CPack, reads its control fields, unpacks it into an empty root
# and checks what a desktop and a software centre find there.
# Run with -DBUILD_DIR=<build tree> -DOUT=<scratch folder> -DVERSION=<project version>.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${result}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
run(cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUT}")
file(GLOB debs "${OUT}/sonaverk_*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one sonaverk_*.deb in ${OUT}, found: ${debs}")
endif()
set(deb "${debs}")

# Control fields: name, version, this machine's architecture, and dependencies that only
# dpkg-shlibdeps could have found (each library the program links) besides the ones we name.
run(dpkg --print-architecture)
string(STRIP "${out}" arch)
get_filename_component(name "${deb}" NAME)
if(NOT name STREQUAL "sonaverk_${VERSION}_${arch}.deb")
  message(FATAL_ERROR "package file is named ${name}")
endif()
foreach(field_value "Package=sonaverk" "Version=${VERSION}" "Architecture=${arch}" "Section=sound")
  string(REPLACE "=" ";" pair "${field_value}")
  list(GET pair 0 field)
  list(GET pair 1 expected)
  run(dpkg-deb -f "${deb}" ${field})
  string(STRIP "${out}" value)
  if(NOT value STREQUAL expected)
    message(FATAL_ERROR "${field} is '${value}', expected '${expected}'")
  endif()
endforeach()
run(dpkg-deb -f "${deb}" Depends)
string(STRIP "${out}" depends)
foreach(dep libqt6svg6 libqt6widgets6 libqt6network6 libqt6dbus6 libavcodec
            libavformat libswresample libpulse0 libx11-6 libc6 libstdc\\+\\+6)
  if(NOT depends MATCHES "(^|[ ,])${dep}[0-9]*( |,|$)")
    message(FATAL_ERROR "Depends lacks ${dep}: ${depends}")
  endif()
endforeach()
# Sound goes through libpulse alone: no other audio library, and no ALSA plug-in.
foreach(dep libportaudio libasound2-plugins)
  if(depends MATCHES "(^|[ ,])${dep}")
    message(FATAL_ERROR "Depends names ${dep}: ${depends}")
  endif()
endforeach()
run(dpkg-deb -f "${deb}" Maintainer Description)
if(NOT out MATCHES "Maintainer: .+<.+>" OR NOT out MATCHES "Description: .+")
  message(FATAL_ERROR "Maintainer or Description missing:\n${out}")
endif()

# Everything lies under /usr; nothing in a user's home or /usr/local.
run(dpkg-deb -c "${deb}")
string(REPLACE "\n" ";" lines "${out}")
foreach(line IN LISTS lines)
  if(line AND NOT line MATCHES " \\./(usr/)?$" AND NOT line MATCHES " \\./usr/")
    message(FATAL_ERROR "installs outside /usr: ${line}")
  endif()
endforeach()

# Unpacked into a fresh root, the files a desktop and a software centre look for.
set(root "${OUT}/root")
run(dpkg -x "${deb}" "${root}")
foreach(file bin/sonaverk share/applications/sonaverk.desktop
             share/icons/hicolor/scalable/apps/sonaverk.svg
             share/metainfo/org.sonaverk.Sonaverk.metainfo.xml share/man/man1/sonaverk.1.gz)
  if(NOT EXISTS "${root}/usr/${file}")
    message(FATAL_ERROR "the package lacks /usr/${file}")
  endif()
endforeach()
run(test -x "${root}/usr/bin/sonaverk")
# The program finds every shared library it needs on a system with the dependencies.
run(ldd "${root}/usr/bin/sonaverk")
if(out MATCHES "not found")
  message(FATAL_ERROR "unresolved libraries:\n${out}")
endif()
# Debian ships programs stripped.
run(file -L "${root}/usr/bin/sonaverk")
if(out MATCHES "not stripped")
  message(FATAL_ERROR "the program is not stripped: ${out}")
endif()

run(desktop-file-validate "${root}/usr/share/applications/sonaverk.desktop")
run(appstreamcli validate --no-net "${root}/usr/share/metainfo/org.sonaverk.Sonaverk.metainfo.xml")
# The tree as a whole: the metainfo's launchable names the installed menu entry.
run(appstreamcli validate-tree --no-net "${root}/usr")
# The manual page is compressed and has a NAME line for whatis and apropos.
run(gzip -t "${root}/usr/share/man/man1/sonaverk.1.gz")
run(lexgrog "${root}/usr/share/man/man1/sonaverk.1.gz")
if(NOT out MATCHES "sonaverk - record voice calls")
  message(FATAL_ERROR "the manual page has no usable NAME section: ${out}")
endif()
file(REMOVE_RECURSE "${OUT}")
