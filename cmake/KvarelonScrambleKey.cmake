# The scrambling key of the configuration file's text fields. The program's
# reader and the teacher's tool kvarelon-config both include the header made
# here, so the two always agree. A different key gives files that this build
# refuses (messages 54 and 58) and that other builds cannot read.
#
#   D  length offset: the character at position 35 of the identifier and
#      version fields is D + the number of characters stored.
#   P  multiplier and E offset: character i is shifted by P * i + E.
#   W  wrap constant added back when the shift goes below 0.
#   K  key byte of the grade-scale lines (exclusive or).
set(KVARELON_CFG_KEY_D 72 CACHE STRING "Configuration file: length offset D")
set(KVARELON_CFG_KEY_P 3 CACHE STRING "Configuration file: position multiplier P")
set(KVARELON_CFG_KEY_E 17 CACHE STRING "Configuration file: character offset E")
set(KVARELON_CFG_KEY_W 256 CACHE STRING "Configuration file: wrap constant W")
set(KVARELON_CFG_KEY_K 153 CACHE STRING "Configuration file: grade line key byte K")

foreach(_name D P E W K)
  if(NOT KVARELON_CFG_KEY_${_name} MATCHES "^[0-9]+$")
    message(FATAL_ERROR "KVARELON_CFG_KEY_${_name} must be a whole number, not '${KVARELON_CFG_KEY_${_name}}'")
  endif()
endforeach()

# The length character must stay printable and non-blank for 0..36 characters.
math(EXPR _d_top "${KVARELON_CFG_KEY_D} + 36")
if(KVARELON_CFG_KEY_D LESS 33 OR _d_top GREATER 126)
  message(FATAL_ERROR "KVARELON_CFG_KEY_D must lie in 33..90 so that D..D+36 are printable characters")
endif()
# Every shifted character must come back into 0..255 with at most one wrap.
math(EXPR _shift_top "${KVARELON_CFG_KEY_P} * 36 + ${KVARELON_CFG_KEY_E}")
if(_shift_top GREATER KVARELON_CFG_KEY_W OR KVARELON_CFG_KEY_W GREATER 256 OR KVARELON_CFG_KEY_W LESS 128)
  message(FATAL_ERROR "The configuration key needs 36 * P + E <= W, and W in 128..256")
endif()
# K in 0x80..0x9F: the one byte Windows-1251 leaves undefined (0x98) can then
# only come from a control character, which no stored text contains.
if(KVARELON_CFG_KEY_K LESS 128 OR KVARELON_CFG_KEY_K GREATER 159)
  message(FATAL_ERROR "KVARELON_CFG_KEY_K must lie in 128..159")
endif()

set(KVARELON_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/templates/scramble_key.h.in"
               "${KVARELON_GENERATED_DIR}/config/scramble_key.h" @ONLY)
