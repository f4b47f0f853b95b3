# Checks the subsystems' includes against the rules of the house:
# - each subsystem under src/ lists (MB_DEPS_*) exactly the other subsystems its files include
#   ("sub/..."), no more and no fewer;
# - a subsystem includes only subsystems of a lower layer (MB_LAYER_*), never one of its own
#   layer or above;
# - framework code (any file in a core/ folder) includes only framework headers (core/ folders)
#   and the CLAP headers, never a product header.
#
#   cmake -DSOURCE_DIR=<src> -DSUBSYSTEMS=a,b -DDEPS_a=b -DDEPS_b= -DLAYER_a=1 -DLAYER_b=0
#         -P check_subsystem_deps.cmake
# (lists separated by commas, which pass through a test's command line unharmed)
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" SUBSYSTEMS "${SUBSYSTEMS}")
foreach(sub IN LISTS SUBSYSTEMS)
    string(REPLACE "," ";" DEPS_${sub} "${DEPS_${sub}}")
endforeach()

set(problems "")
foreach(sub IN LISTS SUBSYSTEMS)
    if(NOT LAYER_${sub} MATCHES "^[0-9]+$")
        list(APPEND problems "${sub} has no layer (MB_LAYER_${sub})")
        continue()
    endif()
    file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${sub}/*.h"
         "${SOURCE_DIR}/${sub}/*.cpp")
    set(included "")
    foreach(f IN LISTS files)
        file(STRINGS "${SOURCE_DIR}/${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" path "${line}")
            string(REGEX REPLACE "/.*" "" other "${path}")
            if(f MATCHES "/core/" AND NOT path MATCHES "^[a-z_]+/(.+/)?core/"
               AND NOT other STREQUAL "clap")
                list(APPEND problems "${f} is framework code but includes the product's ${path}")
            endif()
            if(other STREQUAL sub OR NOT other IN_LIST SUBSYSTEMS)
                continue()
            endif()
            if(NOT other IN_LIST included)
                list(APPEND included ${other})
            endif()
            if(LAYER_${other} MATCHES "^[0-9]+$" AND NOT LAYER_${other} LESS LAYER_${sub})
                string(CONCAT text "${f} includes ${path}: ${sub} (layer ${LAYER_${sub}}) "
                                   "may not include ${other} (layer ${LAYER_${other}})")
                list(APPEND problems "${text}")
            endif()
        endforeach()
    endforeach()
    foreach(other IN LISTS included)
        if(NOT other IN_LIST DEPS_${sub})
            list(APPEND problems "${sub} includes ${other}/ but does not list it")
        endif()
    endforeach()
    foreach(other IN LISTS DEPS_${sub})
        if(NOT other IN_LIST included)
            list(APPEND problems "${sub} lists ${other} but includes nothing of it")
        endif()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "subsystem dependencies (MB_DEPS_* and MB_LAYER_* in CMakeLists.txt):\n"
                        "  ${text}")
endif()
message(STATUS "subsystem dependencies match the includes and the layers")
