# Every module of the application is a static library of its own so that
# tests link only what they exercise; the shared library `app` links them all.
#
#   ztk_module(NAME DIRS <folders under app/> [RECURSE] DEPS <targets>)
#
# Sources are the .cpp/.h files found in the given folders. Target name is
# ztk_<NAME>. Modules register themselves in the global ZTK_MODULES list.
set_property(GLOBAL PROPERTY ZTK_MODULES "")

function(ztk_module name)
  cmake_parse_arguments(M "RECURSE" "" "DIRS;DEPS;EXTRA" ${ARGN})
  set(srcs)
  foreach(dir IN LISTS M_DIRS)
    if(M_RECURSE)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS
           ${CMAKE_SOURCE_DIR}/app/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/app/${dir}/*.h)
    else()
      file(GLOB found CONFIGURE_DEPENDS
           ${CMAKE_SOURCE_DIR}/app/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/app/${dir}/*.h)
    endif()
    list(APPEND srcs ${found})
  endforeach()
  list(APPEND srcs ${M_EXTRA})
  add_library(ztk_${name} STATIC ${srcs})
  target_include_directories(ztk_${name} PUBLIC ${CMAKE_SOURCE_DIR}/app)
  target_link_libraries(ztk_${name} PUBLIC ${M_DEPS})
  target_compile_options(ztk_${name} PRIVATE -Wall -Wextra)
  set_property(GLOBAL APPEND PROPERTY ZTK_MODULES ztk_${name})
endfunction()

# ztk_test(NAME SOURCES <files> LIBS <targets>)
# A QtTest executable run by CTest on the offscreen platform.
function(ztk_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZTK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
