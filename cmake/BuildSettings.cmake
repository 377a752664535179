# Addresses of outside services, the store identifier, the upload cap and the upload secret.
# They end up in one generated header (build_settings.h) and, for the secret,
# in a file that the local game server reads.

set(DRAVENKA_SERVER_PORT "8765" CACHE STRING "Port of the local game server")
set(DRAVENKA_SERVER_URL "http://127.0.0.1:${DRAVENKA_SERVER_PORT}" CACHE STRING
    "Base address of the game's server (kill counter and version check)")
set(DRAVENKA_STORE_URL "${DRAVENKA_SERVER_URL}" CACHE STRING
    "Base address of the app store whose /store/apps/details page shows the game")
set(DRAVENKA_STORE_ID "cz.dravenka.one" CACHE STRING "Store identifier (package name) of the app")
set(DRAVENKA_WEBSITE_URL "${DRAVENKA_SERVER_URL}/web/" CACHE STRING "The game's web site")
set(DRAVENKA_VIDEO_URL "${DRAVENKA_SERVER_URL}/web/video.html" CACHE STRING "The web video of the alley ending")
set(DRAVENKA_SHARE_URL "${DRAVENKA_SERVER_URL}/web/share" CACHE STRING
    "Page that the desktop's sharing extension opens to post a link")
set(DRAVENKA_UPLOAD_CAP "1000" CACHE STRING
    "Largest kill count that one upload carries: the game sends no more, the server's --cap accepts no more")
if(NOT DRAVENKA_UPLOAD_CAP MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$")
  message(FATAL_ERROR "DRAVENKA_UPLOAD_CAP must be a whole number from 1 to 999999999, not '${DRAVENKA_UPLOAD_CAP}'")
endif()
set(DRAVENKA_UPLOAD_SECRET "" CACHE STRING
    "Secret of 6 letters appended to the kill count before hashing; empty makes configure generate one")

set(DRAVENKA_SECRET_FILE "${CMAKE_BINARY_DIR}/upload_secret.txt")
if(DRAVENKA_UPLOAD_SECRET STREQUAL "")
  if(NOT EXISTS "${DRAVENKA_SECRET_FILE}")
    string(RANDOM LENGTH 6 ALPHABET "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ" _secret)
    file(WRITE "${DRAVENKA_SECRET_FILE}" "${_secret}")
  endif()
  file(READ "${DRAVENKA_SECRET_FILE}" _dravenka_secret)
else()
  set(_dravenka_secret "${DRAVENKA_UPLOAD_SECRET}")
  file(WRITE "${DRAVENKA_SECRET_FILE}" "${_dravenka_secret}")
endif()
string(STRIP "${_dravenka_secret}" _dravenka_secret)
file(CHMOD "${DRAVENKA_SECRET_FILE}" PERMISSIONS OWNER_READ OWNER_WRITE)

set(DRAVENKA_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in"
               "${DRAVENKA_GENERATED_DIR}/build_settings.h" @ONLY)
