# Build-time settings of content updates, compiled into the generated header
# nivora_update_build_config.h (target nivora_update_build_config). A build
# without a host and a key runs without updates.
#
#   NIVORA_UPDATE_HOST           update server host, optionally with ":port"
#   NIVORA_UPDATE_PUBLIC_KEY     the publisher's Ed25519 public key, Base64
#   NIVORA_UPDATE_EXTRA_CA_FILE  PEM certificate(s) trusted beside the system
#                                store, for a local test deployment only
#   NIVORA_BUNDLED_DATA_VERSION  version of the content data in assets/

set(NIVORA_UPDATE_HOST "" CACHE STRING "Host (and optional :port) of the content update server; empty: no updates")
set(NIVORA_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key that signs update documents; empty: no updates")
set(NIVORA_UPDATE_EXTRA_CA_FILE "" CACHE FILEPATH "Extra PEM CA certificate file for a local test deployment")
set(NIVORA_BUNDLED_DATA_VERSION "1.0.0" CACHE STRING "Version of the content data that ships with the build")

# The values end up in C++ string literals: accept only what they can hold.
if(NOT NIVORA_UPDATE_HOST MATCHES "^[]A-Za-z0-9.:[-]*$")
  message(FATAL_ERROR "NIVORA_UPDATE_HOST must be a host name or address with an optional :port")
endif()
if(NOT NIVORA_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/=_-]*$")
  message(FATAL_ERROR "NIVORA_UPDATE_PUBLIC_KEY must be Base64 text")
endif()
if(NOT NIVORA_BUNDLED_DATA_VERSION MATCHES "^[0-9A-Za-z.+-]+$")
  message(FATAL_ERROR "NIVORA_BUNDLED_DATA_VERSION must be a semantic version")
endif()

set(NIVORA_UPDATE_EXTRA_CA_PEM "")
if(NIVORA_UPDATE_EXTRA_CA_FILE)
  get_filename_component(nivora_ca_file "${NIVORA_UPDATE_EXTRA_CA_FILE}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${nivora_ca_file}")
    message(FATAL_ERROR "NIVORA_UPDATE_EXTRA_CA_FILE does not exist: ${nivora_ca_file}")
  endif()
  file(READ "${nivora_ca_file}" NIVORA_UPDATE_EXTRA_CA_PEM)
  if(NOT NIVORA_UPDATE_EXTRA_CA_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "NIVORA_UPDATE_EXTRA_CA_FILE holds no PEM certificate: ${nivora_ca_file}")
  endif()
  if(NIVORA_UPDATE_EXTRA_CA_PEM MATCHES "\\)nivora_pem\"")
    message(FATAL_ERROR "NIVORA_UPDATE_EXTRA_CA_FILE cannot be embedded: ${nivora_ca_file}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${nivora_ca_file}")
  message(STATUS "Updates: trusting the extra CA certificate ${nivora_ca_file}")
endif()

if(NIVORA_UPDATE_HOST STREQUAL "" OR NIVORA_UPDATE_PUBLIC_KEY STREQUAL "")
  message(STATUS "Updates: no update host and key configured; the build runs without content updates")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/nivora_update_build_config.h.in
  ${PROJECT_BINARY_DIR}/generated/nivora_update_build_config.h @ONLY)
add_library(nivora_update_build_config INTERFACE)
target_include_directories(nivora_update_build_config INTERFACE ${PROJECT_BINARY_DIR}/generated)
