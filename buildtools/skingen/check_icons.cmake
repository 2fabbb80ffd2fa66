# cmake -DTARBALL=<file> -DSHA256=<hex> -P check_icons.cmake: fails unless the icon
# package's tarball is the pinned one, so that no other release draws the skin.
if(NOT EXISTS "${TARBALL}")
  message(FATAL_ERROR "The icon package ${TARBALL} is missing: run scripts/setup.sh")
endif()
file(SHA256 "${TARBALL}" actual)
if(NOT actual STREQUAL SHA256)
  message(FATAL_ERROR "The icon package ${TARBALL} has SHA-256 ${actual}, not the pinned ${SHA256}: delete it and run scripts/setup.sh")
endif()
