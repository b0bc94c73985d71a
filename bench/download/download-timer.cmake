# download-timer (DownloadTimer.cpp beside this file). Included by
# bench/CMakeLists.txt, and by scripts/bench-download.sh into the build of an
# earlier tree (CMAKE_PROJECT_parents_core_INCLUDE), so that both trees time
# their downloads with the same program. Target names are resolved when the
# build is generated, after the tree has defined them.
add_executable(download-timer ${CMAKE_CURRENT_LIST_DIR}/DownloadTimer.cpp)
target_link_libraries(download-timer PRIVATE parents_core parents_content parents_download)
add_dependencies(download-timer assets)
