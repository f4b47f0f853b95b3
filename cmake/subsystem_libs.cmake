# System libraries of the subsystems, from Debian's packages through pkg-config. Included from
# the top CMakeLists after the per-subsystem object libraries exist.
#
# MB_PKG_<subsystem> lists the pkg-config modules a subsystem links (and passes on to whatever
# links it); MB_TEST_PKG_<subsystem> those its unit-test executable needs in addition.
find_package(PkgConfig REQUIRED)

# gui: the editor draws with cairo on an Xlib window; the drag source speaks Xlib too.
set(MB_PKG_gui cairo cairo-xlib x11)
# lv2: the LV2 headers; the UI asks the X server about the editor's window.
set(MB_PKG_lv2 lv2 x11)
# gui tests: XTEST moves and presses the pointer like a user.
set(MB_TEST_PKG_gui xtst)

foreach(sub IN LISTS MB_SUBSYSTEMS)
    if(MB_PKG_${sub})
        pkg_check_modules(MB_SYS_${sub} REQUIRED IMPORTED_TARGET GLOBAL ${MB_PKG_${sub}})
        target_link_libraries(mb_${sub} PUBLIC PkgConfig::MB_SYS_${sub})
    endif()
    if(MB_BUILD_TESTS AND MB_TEST_PKG_${sub})
        pkg_check_modules(MB_TESTSYS_${sub} REQUIRED IMPORTED_TARGET GLOBAL ${MB_TEST_PKG_${sub}})
    endif()
endforeach()
