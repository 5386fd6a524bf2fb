# The Windows cross build takes Qt, ICU, OpenSSL, libharu, zlib and nlohmann-json from a
# prebuilt mingw-w64 SDK. QUELM_WIN_SDK names the SDK's archive, a folder holding the archive,
# or an already unpacked SDK prefix. An archive is unpacked into the build folder (again only
# when it changes), so nothing of the SDK ever lands in the source tree.
# Given as a cache variable or in the environment; by default the folder beside the checkout.
set(QUELM_WIN_SDK "" CACHE PATH
    "The Windows SDK: its .tar.xz archive, a folder holding it, or an unpacked prefix")
set(_sdk "${QUELM_WIN_SDK}")
if(NOT _sdk AND DEFINED ENV{QUELM_WIN_SDK})
  set(_sdk "$ENV{QUELM_WIN_SDK}")
endif()
if(NOT _sdk)
  set(_sdk "../shared/win-sdk")
endif()
get_filename_component(_sdk "${_sdk}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")

set(_archive "")
set(_prefix "")
if(IS_DIRECTORY "${_sdk}" AND EXISTS "${_sdk}/lib/cmake/Qt6")
  set(_prefix "${_sdk}")
elseif(IS_DIRECTORY "${_sdk}" AND EXISTS "${_sdk}/quelm-win-sdk/lib/cmake/Qt6")
  set(_prefix "${_sdk}/quelm-win-sdk")
elseif(IS_DIRECTORY "${_sdk}")
  file(GLOB _archive "${_sdk}/*.tar.xz")
  list(LENGTH _archive _count)
  if(NOT _count EQUAL 1)
    message(FATAL_ERROR "QUELM_WIN_SDK=${_sdk} holds no single SDK archive (*.tar.xz) nor an unpacked SDK")
  endif()
elseif(EXISTS "${_sdk}")
  set(_archive "${_sdk}")
else()
  message(FATAL_ERROR "QUELM_WIN_SDK=${_sdk} does not exist")
endif()

if(_archive)
  set(_unpacked "${PROJECT_BINARY_DIR}/win-sdk")
  file(SHA256 "${_archive}" _hash)
  set(_stamp "${_unpacked}/.unpacked-from")
  set(_previous "")
  if(EXISTS "${_stamp}")
    file(READ "${_stamp}" _previous)
  endif()
  if(NOT _previous STREQUAL _hash)
    message(STATUS "Unpacking the Windows SDK ${_archive}")
    file(REMOVE_RECURSE "${_unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${_archive}" DESTINATION "${_unpacked}")
    file(WRITE "${_stamp}" "${_hash}")
  endif()
  file(GLOB _found LIST_DIRECTORIES true "${_unpacked}/*/lib/cmake/Qt6")
  list(LENGTH _found _count)
  if(NOT _count EQUAL 1)
    message(FATAL_ERROR "The archive ${_archive} holds no SDK prefix (*/lib/cmake/Qt6)")
  endif()
  get_filename_component(_prefix "${_found}/../../.." ABSOLUTE)
endif()

set(QUELM_WIN_SDK_PREFIX "${_prefix}" CACHE INTERNAL "The unpacked Windows SDK in use")
list(APPEND CMAKE_FIND_ROOT_PATH "${_prefix}")
list(APPEND CMAKE_PREFIX_PATH "${_prefix}")
# moc, rcc and uic run here, so they come from the host's Qt of the same version.
if(NOT DEFINED QT_HOST_PATH)
  set(QT_HOST_PATH /usr CACHE PATH "Host Qt for the build tools")
endif()
message(STATUS "Windows SDK: ${_prefix}")

# ctest runs every Windows executable under Wine, in the build's own prefix, with the SDK's
# DLLs and plugins on its search path.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${PROJECT_SOURCE_DIR}/scripts/wine-emulator;${PROJECT_BINARY_DIR}/wine-prefix;--dlls;${_prefix}/bin")
endif()
