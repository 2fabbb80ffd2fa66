# Fails when PROGRAM (an engine library linked with the shared helpers alone) imports from the
# window layer's system libraries, or when the engine archive ENGINE itself calls a drawing,
# common-control, window or message-box function.
# cmake -DOBJDUMP=... -DNM=... -DPROGRAM=... -DENGINE=... -P check_engine_imports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE imports RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not read the imports of ${PROGRAM}")
endif()
execute_process(COMMAND ${NM} -u ${ENGINE} OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not read the symbols of ${ENGINE}")
endif()
set(bad "")
string(TOLOWER "${imports}" lower)
foreach(dll gdi32 comctl32 comdlg32 gdiplus uxtheme msimg32 windowscodecs)
  if(lower MATCHES "dll name: ${dll}\\.dll")
    list(APPEND bad "${dll}.dll")
  endif()
endforeach()
foreach(fn DrawText FillRect FrameRect DrawIcon ImageList_ MessageBox BitBlt TextOut SelectObject CreateWindow
        BeginPaint GetDC DialogBox)
  string(REGEX MATCHALL "__imp_${fn}[A-Za-z0-9_]*" found "${undefined}")
  list(APPEND bad ${found})
endforeach()
if(bad)
  list(REMOVE_DUPLICATES bad)
  string(REPLACE ";" ", " bad "${bad}")
  message(FATAL_ERROR "${ENGINE} reaches the window layer: ${bad}")
endif()
