# How the engine's sources are compiled, kept apart from its build
# (CMakeLists.txt here) because the Windows cross build (host/win32) checks
# the engine's Windows sources with the same settings: no Windows build of Qt
# is at hand to build ztk_engine.dll itself.
#
# The engine defines the functions of its C interface, so ztk_engine.h marks
# them exported from ztk_engine.dll on Windows rather than imported.
set(ztk_engine_definitions ZTK_ENGINE_IMPLEMENTATION)
set(ztk_engine_options -Wall -Wextra)
