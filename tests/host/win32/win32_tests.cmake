# Tests of the Windows host, run under Wine with the test engine
# (ztk_engine.dll) and test plug-ins in place of the real ones. Included by
# host/win32/CMakeLists.txt.
set(ztk_win32_tests ${CMAKE_CURRENT_LIST_DIR})

add_library(ztk_fake_engine SHARED ${ztk_win32_tests}/fake_engine.cpp)
set_target_properties(ztk_fake_engine PROPERTIES OUTPUT_NAME ztk_engine PREFIX "")
target_include_directories(ztk_fake_engine PUBLIC ${ztk_win32_tests} ${ztk_engine_dir})
target_compile_definitions(ztk_fake_engine PUBLIC UNICODE _UNICODE)

foreach(plugin IN LISTS ztk_plugin_libraries)
  string(REPLACE ":" ";" plugin ${plugin})
  list(GET plugin 0 library)
  list(GET plugin 1 entry)
  string(REGEX REPLACE "^ztk_" "" label ${library})
  add_library(fake_${library} SHARED ${ztk_win32_tests}/fake_plugin.cpp)
  set_target_properties(fake_${library} PROPERTIES OUTPUT_NAME ${library} PREFIX "")
  target_compile_definitions(fake_${library} PRIVATE ZTK_PLUGIN_ENTRY=${entry}
                                                     ZTK_PLUGIN_LABEL="${label}")
  target_link_libraries(fake_${library} PRIVATE ztk_fake_engine)
endforeach()

ztk_add_wine_session_tests()

# The session script's limits, with stand-ins for Wine (no Wine runs).
ztk_configure_wine_session_check(${ztk_win32_tests}/wine)
add_test(NAME wine.session_limits
         COMMAND bash ${ztk_win32_tests}/wine/wine_session_check.sh
                 ${CMAKE_BINARY_DIR}/wine-check-session ${CMAKE_BINARY_DIR}/wine-check)
set_tests_properties(wine.session_limits PROPERTIES TIMEOUT 120)

# The engine over Qt compiled for Windows, as far as that goes without a
# Windows build of Qt: a syntax check against the Linux build's Qt headers,
# with the engine's own settings. Qt's headers are system headers here, since
# their declarations raise the same warning as an engine function declared
# imported and then defined. moc's output is not needed to check the syntax.
include(${ztk_engine_dir}/engine_settings.cmake)
find_program(ZTK_QTPATHS NAMES qtpaths6 qtpaths REQUIRED)
execute_process(COMMAND ${ZTK_QTPATHS} --query QT_INSTALL_HEADERS OUTPUT_VARIABLE ztk_qt_headers
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(ztk_engine_check ${CMAKE_BINARY_DIR}/engine_check)
file(CONFIGURE OUTPUT ${ztk_engine_check}/qt_engine.moc CONTENT "")
set(ztk_engine_check_command ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -Werror=attributes
    ${ztk_engine_options} -DUNICODE -D_UNICODE # as Qt's Windows build defines for its users
    -I${ztk_engine_check} -I${ztk_engine_dir}
    -isystem ${ztk_qt_headers} -isystem ${ztk_qt_headers}/QtCore -isystem ${ztk_qt_headers}/QtGui
    -isystem ${ztk_qt_headers}/QtWidgets)
list(TRANSFORM ztk_engine_definitions PREPEND -D OUTPUT_VARIABLE ztk_engine_defines)
foreach(source qt_engine engine_win)
  add_test(NAME engine_windows.${source}
           COMMAND ${ztk_engine_check_command} ${ztk_engine_defines} ${ztk_engine_dir}/${source}.cpp)
endforeach()
# And the check itself sees the fault: without the engine's settings every
# function of ztk_engine.def is reported as defined after its import.
add_test(NAME engine_windows.check_sees_imports
         COMMAND bash ${ztk_win32_tests}/engine_import_check.sh ${ztk_engine_dir}/ztk_engine.def
                 ${ztk_engine_check_command} ${ztk_engine_dir}/qt_engine.cpp)
set_tests_properties(engine_windows.qt_engine engine_windows.engine_win
                     engine_windows.check_sees_imports PROPERTIES TIMEOUT 300)

# One CTest test per TEST_CASE, so that they run in parallel.
function(ztk_win32_test name)
  add_executable(${name} ${ztk_win32_tests}/${name}.cpp)
  target_include_directories(${name} PRIVATE ${ztk_win32_tests})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_compile_definitions(${name} PRIVATE UNICODE _UNICODE)
  file(STRINGS ${ztk_win32_tests}/${name}.cpp cases REGEX "^TEST_CASE\\(")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ztk_win32_tests}/${name}.cpp)
  foreach(case IN LISTS cases)
    string(REGEX REPLACE "^TEST_CASE\\(([A-Za-z0-9_]+)\\).*" "\\1" case "${case}")
    add_test(NAME win32.${name}.${case} COMMAND ${name} ${case})
    set_tests_properties(win32.${name}.${case} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120)
  endforeach()
endfunction()

# The window classes in this process, with the test engine linked in.
ztk_win32_test(tst_window ztk_host_win32 ztk_fake_engine)
foreach(plugin IN LISTS ztk_plugin_libraries)
  string(REGEX REPLACE ":.*" "" library ${plugin})
  target_link_libraries(tst_window PRIVATE fake_${library})
endforeach()

# The program itself, started by a driver; and the console start-up under a
# debugger, in a GUI program of its own that the driver starts detached.
add_executable(console_probe WIN32 ${ztk_win32_tests}/console_probe.cpp)
target_link_libraries(console_probe PRIVATE ztk_host_win32 ztk_fake_engine)
ztk_win32_test(tst_program version)
add_dependencies(tst_program zentika_pos console_probe ztk_fake_engine fake_ztk_file_saver
                 fake_ztk_permission fake_ztk_receipt_printer)
