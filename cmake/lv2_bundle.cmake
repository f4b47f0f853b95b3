# The LV2 edition, built into the bundle folder MirzoBaltek.lv2 of the build tree:
# - MirzoBaltek.so, the plug-in and its editor in one binary: the core, the module's own
#   clap_entry and the two LV2 descriptors, which are all it exports;
# - the Turtle files, written at build time by mirzobaltek-lv2-ttl from the parameter table and
#   the built-in presets.
# The install target copies the bundle into MB_LV2_INSTALL_DIR.
set(MB_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where the install target puts MirzoBaltek.lv2")
set(MB_LV2_BUNDLE_DIR "${CMAKE_BINARY_DIR}/MirzoBaltek.lv2")

add_library(MirzoBaltek_lv2 MODULE src/lv2/lv2_entry.cpp src/plugin/clap_entry.cpp)
target_compile_options(MirzoBaltek_lv2 PRIVATE ${MB_WARNINGS})
target_link_libraries(MirzoBaltek_lv2 PRIVATE mirzobaltek_core)
set_target_properties(MirzoBaltek_lv2 PROPERTIES
    OUTPUT_NAME "MirzoBaltek"
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${MB_LV2_BUNDLE_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/lv2/exports.map")
target_link_options(MirzoBaltek_lv2 PRIVATE
    "-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/src/lv2/exports.map"
    "-Wl,--no-undefined")

add_executable(mirzobaltek-lv2-ttl tools/lv2_ttl/main.cpp src/plugin/clap_entry.cpp)
target_compile_options(mirzobaltek-lv2-ttl PRIVATE ${MB_WARNINGS})
target_link_libraries(mirzobaltek-lv2-ttl PRIVATE mirzobaltek_core)

# A sanitized build runs the generator under the leak checker; what the process keeps until it
# ends is not a leak of the bundle's.
set(_mb_ttl_env "")
if(MB_SANITIZE)
    set(_mb_ttl_env ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0)
endif()
set(MB_LV2_TURTLE "${MB_LV2_BUNDLE_DIR}/manifest.ttl" "${MB_LV2_BUNDLE_DIR}/MirzoBaltek.ttl"
                  "${MB_LV2_BUNDLE_DIR}/presets.ttl")
add_custom_command(OUTPUT ${MB_LV2_TURTLE}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${MB_LV2_BUNDLE_DIR}"
    COMMAND ${_mb_ttl_env} $<TARGET_FILE:mirzobaltek-lv2-ttl> "${MB_LV2_BUNDLE_DIR}"
    DEPENDS mirzobaltek-lv2-ttl
    COMMENT "Writing the LV2 bundle's Turtle files"
    VERBATIM)
# The whole bundle: what tests and the install need.
add_custom_target(MirzoBaltek_lv2_bundle ALL DEPENDS ${MB_LV2_TURTLE})
add_dependencies(MirzoBaltek_lv2_bundle MirzoBaltek_lv2)

install(TARGETS MirzoBaltek_lv2 LIBRARY DESTINATION "${MB_LV2_INSTALL_DIR}/MirzoBaltek.lv2")
install(FILES ${MB_LV2_TURTLE} DESTINATION "${MB_LV2_INSTALL_DIR}/MirzoBaltek.lv2")
