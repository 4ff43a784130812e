# Runs the Windows programs under Wine: every test goes through the wrapper
# `wine-run` (the cross build's emulator), in one Wine prefix and on one
# virtual display inside the build tree. The CTest fixture "wine" starts both
# once before the tests run in parallel and stops them afterwards;
# scripts/test-win32 creates the prefix before CTest runs (wine-session
# prepare), outside any test's time limit.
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

# The same session script with stand-ins for wine64 and wineserver, for the
# test of its limits (tests/host/win32/wine).
function(ztk_configure_wine_session_check fakes)
  set(ZTK_WINE_STATE ${CMAKE_BINARY_DIR}/wine-check)
  set(ZTK_WINE_PREFIX ${ZTK_WINE_STATE}/prefix)
  set(ZTK_WINE64 ${fakes}/fake-wine)
  set(ZTK_WINESERVER ${fakes}/fake-wineserver)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine-session.in
                 ${CMAKE_BINARY_DIR}/wine-check-session @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endfunction()

function(ztk_add_wine_session_tests)
  add_test(NAME wine.start COMMAND ${CMAKE_BINARY_DIR}/wine-session start)
  add_test(NAME wine.stop COMMAND ${CMAKE_BINARY_DIR}/wine-session stop)
  # A missing prefix is made here, two attempts of 120 s at most.
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 400)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endfunction()
