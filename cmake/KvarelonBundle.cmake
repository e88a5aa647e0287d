# kvarelon_add_bundle(<target> FOLDER <dir> SYMBOL <function name>)
# Generates the content bundle of one test folder into a static library that
# defines `const kv::content::BundleData& <SYMBOL>()` and its sealed payload
# `const kv::content::Payload& <SYMBOL>Payload()`. The build fails with the
# file, line and reason when the folder holds anything the engine cannot use.
# The folder's pictures travel inside the payload, named :/kvarelon/<target>/<file>.
function(kvarelon_add_bundle target)
  cmake_parse_arguments(ARG "" "FOLDER;SYMBOL" "" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${ARG_FOLDER}/*")
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  # The reveal effects of explanation pictures are the same for every test.
  set(_effects "${PROJECT_SOURCE_DIR}/content/reveal_effects.toml")
  add_custom_command(
    OUTPUT "${_out}/bundle.cpp"
    COMMAND kvarelon-bundlegen --folder "${ARG_FOLDER}" --symbol "${ARG_SYMBOL}"
            --out "${_out}/bundle.cpp" --prefix ":/kvarelon/${target}" --effects "${_effects}"
    DEPENDS kvarelon-bundlegen ${_sources} "${_effects}"
    COMMENT "Generating the content bundle of ${ARG_FOLDER}"
    VERBATIM)
  add_library(${target} STATIC "${_out}/bundle.cpp")
  target_link_libraries(${target} PUBLIC kvarelon_content PRIVATE kvarelon_options)
endfunction()
