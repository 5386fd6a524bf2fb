# Third-party libraries that are not Qt. Each becomes one imported target.

find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(nlohmann_json 3.11 QUIET)
if(NOT nlohmann_json_FOUND)
  # The Windows SDK carries the headers alone, without their CMake config.
  find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp)
  if(NOT NLOHMANN_JSON_INCLUDE_DIR)
    message(FATAL_ERROR "nlohmann-json 3.11 not found: install nlohmann-json3-dev")
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${NLOHMANN_JSON_INCLUDE_DIR}")
endif()

# libharu ships no CMake config on Debian.
find_path(HPDF_INCLUDE_DIR hpdf.h)
find_library(HPDF_LIBRARY NAMES hpdf libhpdf)
if(NOT HPDF_INCLUDE_DIR OR NOT HPDF_LIBRARY)
  message(FATAL_ERROR "libharu (hpdf) not found: install libhpdf-dev")
endif()
add_library(quelm::hpdf UNKNOWN IMPORTED)
set_target_properties(quelm::hpdf PROPERTIES
  IMPORTED_LOCATION "${HPDF_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${HPDF_INCLUDE_DIR}")

# Only the ODBC headers: the driver manager itself is loaded at run time.
find_path(ODBC_INCLUDE_DIR sql.h PATH_SUFFIXES odbc)
add_library(quelm::odbc_headers INTERFACE IMPORTED)
if(ODBC_INCLUDE_DIR)
  set_target_properties(quelm::odbc_headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ODBC_INCLUDE_DIR}")
endif()
