# System libraries of the subsystems, found with pkg-config from Debian's packages
# (scripts/deps.sh installs them).
find_package(PkgConfig REQUIRED)

# The editor draws with cairo on an Xlib window. The object library passes them on to every
# target that links the gui subsystem: the core, the module, tests and benchmarks.
pkg_check_modules(MB_GUI_LIBS REQUIRED IMPORTED_TARGET GLOBAL cairo cairo-xlib x11)
target_link_libraries(mb_gui PUBLIC PkgConfig::MB_GUI_LIBS)

# XTEST injects pointer and key input into the editor in the desktop tests.
pkg_check_modules(MB_XTST IMPORTED_TARGET GLOBAL xtst)
