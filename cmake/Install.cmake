# Install rules and the CMake package of the library.
#
#   cmake --install build --prefix /opt/parents
#
# puts under the prefix:
#   lib/libparents.so                      the library the app loads
#   lib/cmake/Parents/                     the package: find_package(Parents) gives
#                                          the imported target Parents::parents
#   share/parents/assets/                  what the app package ships as assets
#                                          (json/error_codes.json, the catalogue
#                                          files, the skeleton wrenny.sqlite)
#   share/parents/entry_points.txt         the 68 exported JNI entry points
#   share/parents/java/                    the Java classes the library expects
#                                          (the screens' natives and jni.struct records)
#   bin/parents-cli                        the command-line host (not in a library-only build)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PARENTS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Parents)
set(PARENTS_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/parents)

install(TARGETS parents EXPORT ParentsTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT ParentsTargets NAMESPACE Parents:: DESTINATION ${PARENTS_INSTALL_CMAKEDIR})

# The assets as the build tree holds them, the generated skeleton included
# (not generated in a build for another machine: take it from a host build).
install(DIRECTORY ${PARENTS_GENERATED_ASSET_DIR}/ DESTINATION ${PARENTS_INSTALL_DATADIR}/assets)
install(FILES ${PROJECT_SOURCE_DIR}/java/entry_points.txt DESTINATION ${PARENTS_INSTALL_DATADIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/java/src/ DESTINATION ${PARENTS_INSTALL_DATADIR}/java
        FILES_MATCHING PATTERN "*.java")
if(NOT PARENTS_LIBRARY_ONLY)
  install(TARGETS parents-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ParentsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ParentsConfig.cmake
  INSTALL_DESTINATION ${PARENTS_INSTALL_CMAKEDIR}
  PATH_VARS PARENTS_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ParentsConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ParentsConfig.cmake ${PROJECT_BINARY_DIR}/ParentsConfigVersion.cmake
        DESTINATION ${PARENTS_INSTALL_CMAKEDIR})
