# Fails when a file of one area includes a header of another area, or a shared unit
# includes any area's header. Areas reach each other only through shared/ (helpers, the
# installation-log format, the community's settings) and the module catalogue
# (shared/modules: pages, dialogs, option sheets, the host). Headers are included by bare
# name, so a header belongs to the folder that holds it.
# cmake -DSOURCE_DIR=... -P check_area_includes.cmake
cmake_minimum_required(VERSION 3.20)
set(areas app cleaners tools uninstall watch)
# Includes that are known and on their way out, as "including/file.h:header.h" (none now:
# the ratings are a library of their own, ratings/, below the areas that use them).
set(allowed "")

foreach(area ${areas})
  file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/${area} ${SOURCE_DIR}/${area}/*.h)
  set(names_${area} "")
  foreach(h ${headers})
    get_filename_component(n ${h} NAME)
    list(APPEND names_${area} ${n})
  endforeach()
endforeach()

# Names shared/ has itself are its own, even where an area has a header of that name.
file(GLOB_RECURSE headers ${SOURCE_DIR}/shared/*.h)
set(names_shared "")
foreach(h ${headers})
  get_filename_component(n ${h} NAME)
  list(APPEND names_shared ${n})
endforeach()

set(bad "")
foreach(area ${areas} shared)
  file(GLOB_RECURSE units ${SOURCE_DIR}/${area}/*.h ${SOURCE_DIR}/${area}/*.cpp ${SOURCE_DIR}/${area}/*.rc)
  foreach(unit ${units})
    file(STRINGS ${unit} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${unit})
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" included "${line}")
      get_filename_component(n "${included}" NAME)
      string(REGEX MATCH "^([a-z]+)/" prefix "${included}")
      foreach(other ${areas})
        if(other STREQUAL area)
          continue()
        endif()
        set(hit FALSE)
        if(prefix STREQUAL "${other}/")
          set(hit TRUE)
        elseif(NOT area STREQUAL "shared" AND n IN_LIST names_${other} AND NOT n IN_LIST names_${area})
          set(hit TRUE)
        elseif(area STREQUAL "shared" AND n IN_LIST names_${other} AND NOT n IN_LIST names_shared)
          set(hit TRUE)
        endif()
        if(hit AND NOT "${rel}:${n}" IN_LIST allowed)
          list(APPEND bad "${rel} includes ${included} of ${other}/")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "an area includes another area's files:\n  ${text}")
endif()
message(STATUS "every area includes only its own files, shared/ and the catalogue")
