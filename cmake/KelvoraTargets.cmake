# Each source folder is one static library made of every .cpp it holds, so a new
# type needs only its files, not an edit here.
function(kelvora_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC_LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
  endif()
  kelvora_header_check(${name} ${ARG_DIRS})
endfunction()

# Every header of a library compiles on its own: a generated source per header
# includes it twice (the second time is empty only behind #pragma once) and is
# built with nothing but what the library gives its users, as any includer
# gets it. moc stays off: these objects are compiled, never linked. Part of the
# normal build; the sanitizer passes, which build the same code again, skip it.
function(kelvora_header_check name)
  if(KELVORA_TESTS_ONLY)
    return()
  endif()
  set(checks)
  foreach(dir IN LISTS ARGN)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/${dir}/*.h)
    foreach(header IN LISTS headers)
      set(check ${CMAKE_CURRENT_BINARY_DIR}/header_check/${header}.cpp)
      file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
      list(APPEND checks ${check})
    endforeach()
  endforeach()
  if(checks)
    add_library(${name}_header_check OBJECT ${checks})
    set_target_properties(${name}_header_check PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${name}_header_check PRIVATE ${name})
  endif()
endfunction()

# One GoogleTest executable per test folder, every *_test.cpp in it. A folder
# with a test_main.cpp (say, one that makes a Qt application first) uses it in
# place of GoogleTest's main.
function(kelvora_test_folder name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  set(main GTest::gtest_main)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND sources ${dir_sources})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/test_main.cpp)
      list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/test_main.cpp)
      set(main)
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kelvora_test_support GTest::gtest GTest::gmock ${main})
  target_compile_definitions(${name} PRIVATE
    KELVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KELVORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()
