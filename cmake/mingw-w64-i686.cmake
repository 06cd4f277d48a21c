# Cross build for 32-bit Windows with Debian's MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TORVEXA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TORVEXA_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TORVEXA_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${TORVEXA_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${TORVEXA_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${TORVEXA_MINGW_PREFIX}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${TORVEXA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Test programs run under Wine, in a prefix of the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
# Floating point in SSE2, as in the 64-bit build, so that both compute alike.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
