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
