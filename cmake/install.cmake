# Install rules of the library: the shared object with its SONAME links, the
# public headers (C, and the C++ one over it), a CMake package (score_lambda::score_lambda) and a
# pkg-config file. Included from score_lambda/CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SCORE_LAMBDA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/score_lambda)

install(TARGETS score_lambda EXPORT score_lambdaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/score_lambda/score_lambda.h
  ${PROJECT_SOURCE_DIR}/include/score_lambda/score_lambda.hpp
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

# The Python binding, with `cmake --install BUILD --component python`, and
# with every install when SCORE_LAMBDA_INSTALL_PYTHON is on. A link beside
# the package points at the installed shared object, so that the package
# finds the library without SCORE_LAMBDA_LIBRARY.
option(SCORE_LAMBDA_INSTALL_PYTHON "Install the Python package with the library" OFF)
find_program(SCORE_LAMBDA_PYTHON3 python3)
set(python_dir "${CMAKE_INSTALL_LIBDIR}/python3/dist-packages")
if(SCORE_LAMBDA_PYTHON3)
  # The interpreter's own package directory under the prefix (Debian's
  # interpreters read dist-packages where others read site-packages).
  execute_process(
    COMMAND ${SCORE_LAMBDA_PYTHON3} -c
      "import sysconfig; p = sysconfig.get_path('purelib', 'posix_prefix', vars={'base': '/', 'platbase': '/'}); print((p.replace('site-packages', 'dist-packages') if 'deb_system' in sysconfig.get_scheme_names() else p).lstrip('/'))"
    OUTPUT_VARIABLE python_dir_found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE python_status)
  if(python_status EQUAL 0 AND python_dir_found)
    set(python_dir "${python_dir_found}")
  endif()
endif()
set(SCORE_LAMBDA_PYTHON_INSTALL_DIR "${python_dir}" CACHE STRING
    "Directory of the Python package, relative to the install prefix")
if(IS_ABSOLUTE "${SCORE_LAMBDA_PYTHON_INSTALL_DIR}")
  message(FATAL_ERROR "score_lambda: SCORE_LAMBDA_PYTHON_INSTALL_DIR must be relative to the prefix")
endif()
if(SCORE_LAMBDA_INSTALL_PYTHON)
  set(python_in_all "")
else()
  set(python_in_all EXCLUDE_FROM_ALL)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/score_lambda
  DESTINATION ${SCORE_LAMBDA_PYTHON_INSTALL_DIR}
  COMPONENT python ${python_in_all}
  FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE PATTERN "backgrounds" EXCLUDE)
# The bundled background tables, where the package looks for them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/backgrounds
  DESTINATION ${SCORE_LAMBDA_PYTHON_INSTALL_DIR}/score_lambda
  COMPONENT python ${python_in_all})
install(CODE "
  set(package \"\${CMAKE_INSTALL_PREFIX}/${SCORE_LAMBDA_PYTHON_INSTALL_DIR}/score_lambda\")
  set(library \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libscore_lambda.so.${PROJECT_VERSION_MAJOR}\")
  file(RELATIVE_PATH target \"\${package}\" \"\${library}\")
  file(CREATE_LINK \"\${target}\" \"\$ENV{DESTDIR}\${package}/libscore_lambda.so.${PROJECT_VERSION_MAJOR}\" SYMBOLIC)
  message(STATUS \"Linking: \$ENV{DESTDIR}\${package}/libscore_lambda.so.${PROJECT_VERSION_MAJOR} -> \${target}\")
  # Says when python3 will not find the package by itself.
  execute_process(COMMAND \"${SCORE_LAMBDA_PYTHON3}\" -c
    \"import os, sys; sys.exit(os.path.realpath(sys.argv[1]) not in map(os.path.realpath, sys.path))\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SCORE_LAMBDA_PYTHON_INSTALL_DIR}\"
    RESULT_VARIABLE on_path OUTPUT_QUIET ERROR_QUIET)
  if(NOT on_path EQUAL 0)
    message(STATUS \"The Python package is not on the sys.path of ${SCORE_LAMBDA_PYTHON3}: use PYTHONPATH=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SCORE_LAMBDA_PYTHON_INSTALL_DIR}\")
  endif()"
  COMPONENT python ${python_in_all})
