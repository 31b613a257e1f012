# Install rules of the library: the shared object with its SONAME links, the
# public header, a CMake package (score_lambda::score_lambda) and a
# pkg-config file. Included from score_lambda/CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SCORE_LAMBDA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/score_lambda)

install(TARGETS score_lambda EXPORT score_lambdaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/score_lambda/score_lambda.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/score_lambda)

install(EXPORT score_lambdaTargets
  NAMESPACE score_lambda::
  DESTINATION ${SCORE_LAMBDA_CMAKE_DIR})
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/score_lambdaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/score_lambdaConfig.cmake
  INSTALL_DESTINATION ${SCORE_LAMBDA_CMAKE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/score_lambdaConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/score_lambdaConfig.cmake
  ${PROJECT_BINARY_DIR}/score_lambdaConfigVersion.cmake
  DESTINATION ${SCORE_LAMBDA_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so that an install with
# `cmake --install --prefix` elsewhere still points at itself.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "score_lambda: CMAKE_INSTALL_LIBDIR must be relative to the prefix")
endif()
file(RELATIVE_PATH SCORE_LAMBDA_PC_UP "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" SCORE_LAMBDA_PC_UP "${SCORE_LAMBDA_PC_UP}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/score_lambda.pc.in
  ${PROJECT_BINARY_DIR}/score_lambda.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/score_lambda.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
