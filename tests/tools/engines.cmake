# The autostart and service engines against scratch keys, temp folders and services of
# their own (a tiny service program that the service control manager really runs).
zq_add_test(test_tools_engines
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_autostart_engines.cpp ${CMAKE_CURRENT_LIST_DIR}/test_service_engines.cpp
  LIBS zq_autostart_engine)
target_include_directories(test_tools_engines PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_executable(zq_test_service ${CMAKE_CURRENT_LIST_DIR}/zq_test_service.cpp)
target_link_libraries(zq_test_service PRIVATE zq_options)
target_link_options(zq_test_service PRIVATE -municode)
set_target_properties(zq_test_service PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZQ_TEST_DIR})
add_dependencies(test_tools_engines zq_test_service)
# The Windows 10 switches of the autostart entries run again in a prefix that reports it.
zq_add_version_run(test_tools_engines win10 "*Version*")
# Services are installed into the machine's service manager: in a prefix of their own.
zq_add_program_run(test_tools_engines_services test_tools_engines services FILTER "ServiceEngine.*" TIMEOUT 600)
