# Source lists. Files named *.sjis.cpp, *.en.cpp and *.ko.cpp hold what differs by encoding and go
# only into their encoding's library; *.desktop.cpp, *.handheld.cpp and *.web.cpp are the platform layers.
file(GLOB_RECURSE _all_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(REMOVE_ITEM _all_sources ${CMAKE_SOURCE_DIR}/src/tovrane.cpp)

set(TOVRANE_COMMON_SOURCES ${_all_sources})
list(FILTER TOVRANE_COMMON_SOURCES EXCLUDE REGEX "\\.(sjis|en|ko|desktop|handheld|web)\\.cpp$")

if(EMSCRIPTEN)
  set(_platform web)
  # The browser has no descriptors to poll and no threads: the web layer waits and times itself.
  list(REMOVE_ITEM TOVRANE_COMMON_SOURCES ${CMAKE_SOURCE_DIR}/src/engine/EventWait.cpp)
elseif(TOVRANE_HANDHELD)
  set(_platform handheld)
else()
  set(_platform desktop)
endif()
set(_platform_sources ${_all_sources})
list(FILTER _platform_sources INCLUDE REGEX "\\.${_platform}\\.cpp$")
list(APPEND TOVRANE_COMMON_SOURCES ${_platform_sources})
# The browser goes without the desktop's extras (speech, PNG files, the error panel, thumbnails)
# as the handheld does: where the web has no layer of its own, it takes the handheld's.
if(_platform STREQUAL "web")
  set(_handheld_sources ${_all_sources})
  list(FILTER _handheld_sources INCLUDE REGEX "\\.handheld\\.cpp$")
  foreach(handheld IN LISTS _handheld_sources)
    string(REGEX REPLACE "\\.handheld\\.cpp$" ".web.cpp" own "${handheld}")
    if(NOT EXISTS "${own}")
      list(APPEND TOVRANE_COMMON_SOURCES ${handheld})
    endif()
  endforeach()
endif()

foreach(enc sjis en ko)
  set(TOVRANE_SOURCES_${enc} ${_all_sources})
  list(FILTER TOVRANE_SOURCES_${enc} INCLUDE REGEX "\\.${enc}\\.cpp$")
endforeach()
