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

# tallyforge_declared_only(<target>)
# Refuses a library that uses another it does not declare, in two ways:
# - an executable holding every object of <target> (not only those something happens to pull in)
#   is linked against the libraries the target declares and nothing else, so a call into an
#   undeclared library fails the link;
# - an include of another library's header (which needs no link: a type, an inline function) must
#   name a library the target reaches through its declarations (tallyforge_check_includes()).
set(TALLYFORGE_LINK_CHECK_MAIN ${CMAKE_CURRENT_LIST_DIR}/link_check_main.cpp)
set(TALLYFORGE_INCLUDE_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)
function(tallyforge_declared_only target)
  add_executable(${target}_declared_only ${TALLYFORGE_LINK_CHECK_MAIN})
  target_link_libraries(${target}_declared_only PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES TALLYFORGE_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY TALLYFORGE_LIBRARIES ${target})
endfunction()

# The libraries `target` reaches through its declared dependencies, itself included.
function(tallyforge_reached target out)
  set(reached ${target})
  set(pending ${target})
  get_property(libraries GLOBAL PROPERTY TALLYFORGE_LIBRARIES)
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(links ${current} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(link IN_LIST libraries AND NOT link IN_LIST reached)
        list(APPEND reached ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

# Called once every library is defined: a build step per library that fails when one of its
# files includes a header of a library it does not reach (check_includes.cmake).
function(tallyforge_check_includes)
  get_property(libraries GLOBAL PROPERTY TALLYFORGE_LIBRARIES)
  set(folders "")
  foreach(library IN LISTS libraries)
    get_target_property(folder ${library} TALLYFORGE_FOLDER)
    list(APPEND folders ${folder})
  endforeach()
  foreach(library IN LISTS libraries)
    tallyforge_reached(${library} reached)
    set(allowed "")
    foreach(other IN LISTS reached)
      get_target_property(folder ${other} TALLYFORGE_FOLDER)
      list(APPEND allowed ${folder})
    endforeach()
    get_target_property(folder ${library} TALLYFORGE_FOLDER)
    # The library's own sources (a folder may also hold an executable's) and the folder's headers.
    get_target_property(sources ${library} SOURCES)
    get_target_property(base ${library} SOURCE_DIR)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    foreach(source IN LISTS sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${base})
      if(source MATCHES "\\.(cpp|c)$" AND source MATCHES "^${PROJECT_SOURCE_DIR}/src/")
        list(APPEND files ${source})
      endif()
    endforeach()
    set(stamp ${CMAKE_BINARY_DIR}/include_checks/${library}.stamp)
    set(settings ${CMAKE_BINARY_DIR}/include_checks/${library}.cmake)
    file(CONFIGURE OUTPUT ${settings} CONTENT
         "set(LIBRARY ${library})\nset(FOLDERS \"${folders}\")\nset(ALLOWED \"${allowed}\")\nset(FILES \"${files}\")\nset(STAMP ${stamp})\n")
    add_custom_command(OUTPUT ${stamp}
                       COMMAND ${CMAKE_COMMAND} -DSETTINGS=${settings} -P ${TALLYFORGE_INCLUDE_CHECK}
                       DEPENDS ${files} ${settings} ${TALLYFORGE_INCLUDE_CHECK}
                       COMMENT "Checking the includes of ${library} against its declared dependencies")
    add_custom_target(${library}_declared_includes ALL DEPENDS ${stamp})
    add_dependencies(${library} ${library}_declared_includes)
  endforeach()
endfunction()

# tallyforge_library(<target> DEPS <libs...>)
# Builds every .cpp/.c file of the calling folder (recursively) into one static library.
# Include paths are rooted at src/, so code includes "model/records.h".
function(tallyforge_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    message(FATAL_ERROR "${target}: ${CMAKE_CURRENT_SOURCE_DIR} holds no sources")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${TALLYFORGE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  tallyforge_declared_only(${target})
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
  tallyforge_declared_only(${target})
endfunction()
