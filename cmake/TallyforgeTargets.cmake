# Shared compile settings and the one-library-per-folder helper.

set(TALLYFORGE_WARNINGS -Wall -Wextra -Wpedantic)
if(TALLYFORGE_WERROR)
  list(APPEND TALLYFORGE_WARNINGS -Werror)
endif()

# Relative relocations packed (DT_RELR): the loader reads a few kilobytes instead of a table of
# hundreds that stays resident in every process of the app.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" TALLYFORGE_HAS_PACKED_RELOCS)
if(TALLYFORGE_HAS_PACKED_RELOCS)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()

if(TALLYFORGE_SANITIZE)
  add_compile_options(-fsanitize=${TALLYFORGE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TALLYFORGE_SANITIZE})
endif()

# tallyforge_library(<target> DEPS <libs...>)
# Builds every .cpp/.c file of the calling folder (recursively) into one static library.
# Include paths are rooted at src/, so code includes "model/records.h".
function(tallyforge_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    # A folder whose code has not landed yet still links for its dependants.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${TALLYFORGE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# tallyforge_test(<target> DEPS <libs...>)
# One GoogleTest executable per test folder; every .cpp file of the folder is part of it.
# Test names are prefixed with the target so `ctest -R` can pick a folder.
# With QT, the tests run inside a QApplication on the offscreen platform (tests/support/qt_test_main.cpp)
# and moc runs over the folder's headers. With XCB (implies QT) they run in real windows on the X
# display that scripts/test provides (label "window"), one at a time, since they share the screen
# and its input focus; without a display they are skipped.
function(tallyforge_test target)
  cmake_parse_arguments(ARG "QT;XCB" "" "DEPS" ${ARGN})
  if(ARG_XCB)
    set(ARG_QT ON)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()  # the folder has no tests yet
  endif()
  add_executable(${target} ${sources})
  if(ARG_QT)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    target_sources(${target} PRIVATE ${headers} ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE Qt6::Widgets Qt6::Test)
    set(main_library "")
  else()
    set(main_library GTest::gtest_main)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE ${TALLYFORGE_WARNINGS})
  target_compile_definitions(${target} PRIVATE
      TALLYFORGE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest ${main_library} GTest::gmock)
  if(ARG_XCB)
    gtest_discover_tests(${target} TEST_PREFIX "${target}." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS window SKIP_RETURN_CODE 77
                         RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${target}." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  endif()
endfunction()

# tallyforge_qt_library(<target> DEPS <libs...>)
# A Qt layer: like tallyforge_library, with moc run over the folder's headers.
function(tallyforge_qt_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;RESOURCES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${sources} ${ARG_RESOURCES})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${TALLYFORGE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()
