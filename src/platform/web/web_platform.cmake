# The browser platform, built with Emscripten against the libraries that
# tools/build-web-libs.sh built from Debian's sources.

set(DRAVENKA_WEB_LIBS "${CMAKE_BINARY_DIR}/libs/prefix" CACHE PATH
    "Where tools/build-web-libs.sh installed the libraries built for the browser")
if(NOT EXISTS "${DRAVENKA_WEB_LIBS}/lib/libSDL2.a")
  message(FATAL_ERROR "No libraries for the browser in ${DRAVENKA_WEB_LIBS}: run tools/build-web-libs.sh first")
endif()

# The game throws AssetError for a missing asset and catches it to say so.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

add_library(dravenka_web_libs INTERFACE)
target_include_directories(dravenka_web_libs INTERFACE "${DRAVENKA_WEB_LIBS}/include"
                                                       "${DRAVENKA_WEB_LIBS}/include/SDL2")
foreach(lib SDL2_ttf freetype SDL2_image SDL2 md)
  target_link_libraries(dravenka_web_libs INTERFACE "${DRAVENKA_WEB_LIBS}/lib/lib${lib}.a")
endforeach()

add_library(dravenka_platform STATIC
  ${DRAVENKA_PLATFORM_SHARED}
  platform/web/web_sha1.cpp
  platform/web/web_services.cpp
  platform/web/web_app.cpp
)
target_link_libraries(dravenka_platform PUBLIC dravenka_web_libs)

# The page and the files it loads, in ${CMAKE_BINARY_DIR}/play, each beside a
# gzip copy that the server sends to browsers that take it.
function(add_dravenka_web_page)
  set(web "${CMAKE_CURRENT_SOURCE_DIR}/platform/web")
  set(play "${CMAKE_BINARY_DIR}/play")
  add_executable(dravenka web_main.cpp)
  target_link_libraries(dravenka PRIVATE dravenka_game)
  set_target_properties(dravenka PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${play}")
  target_link_options(dravenka PRIVATE
    --preload-file "${CMAKE_SOURCE_DIR}/assets@/assets"
    --pre-js "${web}/web_pre.js"
    -lidbfs.js
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=64MB
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free
    # The JavaScript helpers that SDL's own browser code calls.
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web}/sdl_js_functions.txt")
  set_property(TARGET dravenka APPEND PROPERTY LINK_DEPENDS "${web}/web_pre.js")
  file(GLOB_RECURSE assets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
  set_property(TARGET dravenka APPEND PROPERTY LINK_DEPENDS ${assets})
  add_custom_command(TARGET dravenka POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy "${web}/index.html" "${play}/index.html"
    COMMAND gzip -9 -n -k -f "${play}/index.html" "${play}/dravenka.js" "${play}/dravenka.wasm" "${play}/dravenka.data"
    VERBATIM)
endfunction()
