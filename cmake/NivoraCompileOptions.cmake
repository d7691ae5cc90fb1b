# Compiler settings shared by every Nivora target. Call nivora_target_defaults()
# on each library, executable and test.

add_library(nivora_compile_options INTERFACE)
target_compile_options(nivora_compile_options INTERFACE -Wall -Wextra)
if(NIVORA_WARNINGS_AS_ERRORS)
  target_compile_options(nivora_compile_options INTERFACE -Werror)
endif()
if(NIVORA_UNITY_BUILD)
  # In a batch every source but the first is an included file, and GCC warns
  # about each coroutine frame or class there that holds a type of the
  # source's own anonymous namespace, as it would for a header. Within one
  # source file that is intended.
  target_compile_options(nivora_compile_options INTERFACE -Wno-subobject-linkage)
endif()
if(NIVORA_SANITIZE)
  target_compile_options(nivora_compile_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(nivora_compile_options INTERFACE -fsanitize=address,undefined)
endif()

function(nivora_target_defaults target)
  target_link_libraries(${target} PRIVATE nivora_compile_options)
endfunction()

# nivora_layer_headers(target layer): the layer's headers, included as
# "<layer>/...", for the target and for what links it. The layers lie side by
# side in src/, so src/ itself is never an include directory (it would show
# every layer to everyone): each layer gets a folder of its own in the build
# tree holding one link to its sources. A layer that includes a header of a
# layer it does not link fails to compile.
function(nivora_layer_headers target layer)
  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# nivora_precompile(target header...): the heavy third-party headers the
# target's sources share (Qt, QCoro, nlohmann/json), parsed once per target
# instead of once per source. Only headers from outside the project go here,
# so that every source still includes what it uses. Batched compilation
# already reads them once per batch of eight, and GCC takes about as long to
# load a precompiled header as to parse them there, while making it holds up
# the target's batches: so by default they are precompiled only when each
# source is compiled on its own.
if(NIVORA_UNITY_BUILD)
  set(nivora_precompile_default OFF)
else()
  set(nivora_precompile_default ON)
endif()
option(NIVORA_PRECOMPILED_HEADERS "Precompile the Qt, QCoro and nlohmann/json headers of each target"
       ${nivora_precompile_default})
function(nivora_precompile target)
  if(NIVORA_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# nivora_add_test(NAME name SOURCES ... LIBS ... [QT_MAIN]): one GoogleTest
# executable, registered with ctest test by test. QT_MAIN gives it a main()
# that creates a QApplication first.
function(nivora_add_test)
  cmake_parse_arguments(ARG "QT_MAIN" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  nivora_target_defaults(${ARG_NAME})
  if(ARG_QT_MAIN)
    set(test_main nivora_qt_test_main)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${test_main})
  # One header parse per suite pays off from a few sources on.
  list(LENGTH ARG_SOURCES source_count)
  if(source_count GREATER 3)
    if(ARG_QT_MAIN)
      nivora_precompile(${ARG_NAME} <gtest/gtest.h> <nlohmann/json.hpp> <QString> <QObject> <QCoroTask>)
    else()
      nivora_precompile(${ARG_NAME} <gtest/gtest.h> <nlohmann/json.hpp> <string> <vector>)
    endif()
  endif()
  # Under the sanitizers a test runs several times slower than in the normal
  # build, so each test of that build has a limit of 900 s. ctest's own
  # --timeout takes the place of this limit, so scripts/test.sh --sanitize
  # passes the same 900 s there.
  set(sanitized_limit)
  if(NIVORA_SANITIZE)
    set(sanitized_limit TIMEOUT 900)
  endif()
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NIVORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${sanitized_limit})
endfunction()

# nivora_add_layer(TARGET name CONCERNS folder... [PUBLIC libs...] [PRIVATE libs...])
# One layer library made of concern sub-folders: each folder that has a
# CMakeLists.txt adds its sources with target_sources(). The library is only
# created once at least one concern exists.
function(nivora_add_layer)
  cmake_parse_arguments(ARG "" "TARGET" "CONCERNS;PUBLIC;PRIVATE" ${ARGN})
  set(concerns)
  foreach(concern IN LISTS ARG_CONCERNS)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${concern}/CMakeLists.txt)
      list(APPEND concerns ${concern})
    endif()
  endforeach()
  if(NOT concerns)
    return()
  endif()
  add_library(${ARG_TARGET} STATIC)
  get_filename_component(layer ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  nivora_layer_headers(${ARG_TARGET} ${layer})
  target_link_libraries(${ARG_TARGET} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  nivora_target_defaults(${ARG_TARGET})
  foreach(concern IN LISTS concerns)
    add_subdirectory(${concern})
  endforeach()
endfunction()
