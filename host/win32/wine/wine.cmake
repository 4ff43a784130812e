# Runs the Windows programs under Wine: every test goes through the wrapper
# `wine-run` (the cross build's emulator), in one Wine prefix and on one
# virtual display inside the build tree. The CTest fixture "wine" starts both
# once before the tests run in parallel and stops them afterwards.
find_program(ZTK_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ZTK_WINE64 NAMES wine64 wine REQUIRED)
get_filename_component(ztk_wine_bin ${ZTK_WINE64} DIRECTORY)
find_program(ZTK_WINESERVER NAMES wineserver PATHS ${ztk_wine_bin} NO_DEFAULT_PATH)
find_program(ZTK_WINESERVER NAMES wineserver REQUIRED)
find_program(ZTK_XVFB NAMES Xvfb REQUIRED)

set(ZTK_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
set(ZTK_WINE_PREFIX ${ZTK_WINE_STATE}/prefix)
foreach(script wine-run wine-session)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${script}.in ${CMAKE_BINARY_DIR}/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

function(ztk_add_wine_session_tests)
  add_test(NAME wine.start COMMAND ${CMAKE_BINARY_DIR}/wine-session start)
  add_test(NAME wine.stop COMMAND ${CMAKE_BINARY_DIR}/wine-session stop)
  # Creating a prefix takes a while on a fresh machine.
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 240)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endfunction()
