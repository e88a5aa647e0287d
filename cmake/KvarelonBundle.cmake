# kvarelon_add_bundle(<target> FOLDER <dir> SYMBOL <function name>)
# Generates the content bundle of one test folder into a static library that
# defines `const kv::content::BundleData& <SYMBOL>()`. The build fails with the
# file, line and reason when the folder holds anything the engine cannot use.
# The folder's pictures are compiled in as Qt resources under /kvarelon/<target>.
function(kvarelon_add_bundle target)
  cmake_parse_arguments(ARG "" "FOLDER;SYMBOL" "" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${ARG_FOLDER}/*")
  file(GLOB _pictures CONFIGURE_DEPENDS "${ARG_FOLDER}/*.png")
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
  if(_pictures)
    qt_add_resources(${target} "${target}_pictures" PREFIX "/kvarelon/${target}"
      BASE "${ARG_FOLDER}" FILES ${_pictures})
  endif()
  target_link_libraries(${target} PUBLIC kvarelon_content PRIVATE kvarelon_options)
endfunction()
