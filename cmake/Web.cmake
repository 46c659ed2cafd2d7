# The WebAssembly build: the libraries come from the prefix that scripts/web builds with emcc, SDL
# itself from emscripten. The same target names as the desktop's pkg-config modules keep the rest
# of the build unchanged.
set(TOVRANE_WEB_PREFIX "" CACHE PATH "Where scripts/web installed the WebAssembly libraries")
if(NOT TOVRANE_WEB_PREFIX)
  message(FATAL_ERROR "The web build needs -DTOVRANE_WEB_PREFIX=DIR (scripts/web sets it)")
endif()

function(tovrane_web_library target)
  add_library(${target} INTERFACE IMPORTED)
  set(archives)
  foreach(name IN LISTS ARGN)
    list(APPEND archives ${TOVRANE_WEB_PREFIX}/lib/lib${name}.a)
  endforeach()
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TOVRANE_WEB_PREFIX}/include;${TOVRANE_WEB_PREFIX}/include/freetype2"
    INTERFACE_COMPILE_OPTIONS "-sUSE_SDL=1"
    INTERFACE_LINK_LIBRARIES "${archives}")
endfunction()

# Link order: each library before the ones it calls.
tovrane_web_library(PkgConfig::SDL SDL_ttf SDL_image SDL_mixer freetype png jpeg z vorbisidec mad ogg)
tovrane_web_library(PkgConfig::MAD mad)
tovrane_web_library(PkgConfig::TREMOR vorbisidec ogg)
tovrane_web_library(BZip2::BZip2 bz2)

set(CMAKE_EXECUTABLE_SUFFIX ".js")
# Waits yield to the browser through Asyncify; the page loads the game's data package itself and
# mounts the browser's storage for the saves.
add_link_options(-sUSE_SDL=1 -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576 -sFORCE_FILESYSTEM=1 -sENVIRONMENT=web -sEXIT_RUNTIME=1
  -lidbfs.js "-sEXPORTED_RUNTIME_METHODS=[FS,addRunDependency,removeRunDependency]")
# What emscripten's SDL headers lack of SDL 1.2, for every source.
add_compile_options(-include ${CMAKE_SOURCE_DIR}/src/platform/SdlCompat.web.h)
