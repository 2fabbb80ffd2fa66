# Fails when page or dialog code pumps window messages itself. During long work the pump
# belongs to the page's long-run scope (WorkContext::PumpNow / Step), which holds module
# switches back meanwhile; a pump of its own could run a switch that frees the page under
# the running handler. The main window's loop and the start-up are the only other pumps.
# cmake -DSOURCE_DIR=... -P check_page_pumping.cmake
cmake_minimum_required(VERSION 3.20)
set(folders app cleaners tools uninstall shared/modules shared/dialogs)
# The main window's own message loop, its waits and the start-up before any page exists.
set(allowed "app/Unit1.cpp" "app/ZQ7Main.cpp")
# A call, not a mention in a comment or a longer name (PumpMessagesFor is for tests).
set(call "(^|[^A-Za-z0-9_])(App_ProcessMessages|ProcessMessages|PeekMessageW?|DispatchMessageW?|GetMessageW?)[ \t]*\\(")

set(bad "")
foreach(folder ${folders})
  file(GLOB_RECURSE units ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(unit ${units})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${unit})
    if(rel IN_LIST allowed)
      continue()
    endif()
    file(STRINGS ${unit} lines REGEX "${call}")
    foreach(line ${lines})
      string(REGEX REPLACE "//.*$" "" code "${line}")
      if(code MATCHES "${call}")
        list(APPEND bad "${rel} calls ${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "page code pumps window messages outside its run's WorkContext:\n  ${text}")
endif()
message(STATUS "pages pump window messages only through their long-run scope")
