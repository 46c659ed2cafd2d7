# The desktop's window icon built into the programs, and what cmake --install puts in the usual
# XDG places: the menu entry, the icons, the demo game and its launcher.
if(NOT TOVRANE_DESKTOP)
  return()
endif()

set(_icon ${CMAKE_SOURCE_DIR}/data/icons/tovrane-32.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_icon})
file(READ ${_icon} _icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," TOVRANE_ICON_BYTES "${_icon_hex}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/WindowIconData.cpp.in ${CMAKE_BINARY_DIR}/generated/WindowIconData.cpp @ONLY)
target_sources(tovrane_common PRIVATE ${CMAKE_BINARY_DIR}/generated/WindowIconData.cpp)

install(FILES data/tovrane.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
foreach(size 32 48 64)
  install(FILES data/icons/tovrane-${size}.png DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
          RENAME tovrane.png)
endforeach()

set(TOVRANE_DEMO_DIR ${CMAKE_INSTALL_DATAROOTDIR}/tovrane/demo)
install(DIRECTORY demo/ DESTINATION ${TOVRANE_DEMO_DIR})
file(RELATIVE_PATH TOVRANE_DEMO_RELATIVE ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TOVRANE_DEMO_DIR})
configure_file(data/tovrane-demo.in ${CMAKE_BINARY_DIR}/tovrane-demo @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/tovrane-demo DESTINATION ${CMAKE_INSTALL_BINDIR})
