# Fails when an engine's own files reach the window layer without a call the linker would see:
# an include of a window-layer header (the in-house controls, the module pages' headers, a
# page or a view) in any of its units or headers, or a window type or dialog call in one of
# its headers, where inline code or a member would carry it into every unit that includes it.
# cmake -DFILES=<list file> -DWINDOW_HEADERS=<list file> -P check_engine_headers.cmake
cmake_policy(SET CMP0057 NEW)  # IN_LIST
file(STRINGS "${FILES}" files)
file(STRINGS "${WINDOW_HEADERS}" window_headers)
set(bad "")
foreach(f ${files})
  if(NOT EXISTS "${f}")
    continue()
  endif()
  get_filename_component(name "${f}" NAME)
  file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" included "${line}")
    get_filename_component(included_name "${included}" NAME)
    if(included MATCHES "^controls/" OR included_name MATCHES "^(Form|view_)" OR included_name IN_LIST window_headers)
      list(APPEND bad "${name} includes ${included}")
    endif()
  endforeach()
  if(f MATCHES "\\.h$")
    file(STRINGS "${f}" lines)
    foreach(line ${lines})
      # Comments may name what the engine leaves to its page.
      string(REGEX REPLACE "//.*" "" code "${line}")
      string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(HWND|HDC|HMENU|HBRUSH|HFONT|MessageBox[A-Za-z]*|DialogBox[A-Za-z]*|CreateWindow[A-Za-z]*|TModuleForm|TModuleHost|zq::ui::Form|zq::ui::Control)([^A-Za-z0-9_]|$)"
             found "${code}")
      foreach(hit ${found})
        string(REGEX REPLACE "^[^A-Za-z_]*([A-Za-z0-9_:]+).*" "\\1" word "${hit}")
        list(APPEND bad "${name} names ${word}")
      endforeach()
    endforeach()
  endif()
endforeach()
if(bad)
  list(REMOVE_DUPLICATES bad)
  string(REPLACE ";" ", " bad "${bad}")
  message(FATAL_ERROR "an engine reaches the window layer: ${bad}")
endif()
