# A compiler cache, when one is installed, keyed relative to the source tree so
# that clean clones and worktrees of the same sources share their objects.
find_program(KVARELON_CCACHE ccache)
if(KVARELON_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      ${KVARELON_CCACHE})
endif()

# One place for warnings and Qt's safety defines; every target links it.
add_library(kvarelon_options INTERFACE)
target_compile_options(kvarelon_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
if(KVARELON_WERROR)
  target_compile_options(kvarelon_options INTERFACE -Werror)
endif()
target_compile_definitions(kvarelon_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_URL_CAST_FROM_STRING
  QT_NO_FOREACH QT_NO_KEYWORDS)

option(KVARELON_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KVARELON_SANITIZE)
  target_compile_options(kvarelon_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kvarelon_options INTERFACE -fsanitize=address,undefined)
endif()
