# The engines of the autostart and service managers: no window, the shared units only, so
# that nothing of the window layer can creep into them.
set(ZQ_AUTOSTART_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nogui_AutostartManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nogui_Services.cpp)
add_library(zq_autostart_engine STATIC ${ZQ_AUTOSTART_ENGINE_SOURCES})
target_include_directories(zq_autostart_engine PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zq_autostart_engine PUBLIC zq_options zq_shared)
