# Installs the built project into a prefix inside WORK_DIR, then builds and
# runs the consumer projects against it: the C one with find_package, and
# with pkg-config when that is on the machine; the C++ one (the C++ header)
# with find_package.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCXX_CONSUMER_DIR=...
#         -DC_COMPILER=... -DCXX_COMPILER=... -DSANITIZER_FLAGS=... -DEXPECTED=...
#         -DVERSION=... -P install_test.cmake

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# What the C++ consumer prints: lambda as the C consumer's, K and E to four
# significant digits, and the refused input.
set(EXPECTED_CXX "lambda = 0.19152928339043451, K = 0.1755, E(score 120 in 1000 x 1000000) = 0.01831
bad input: scores: 3 scores are not n x n for any n >= 1")

# expect_output(WHAT [EXPECTED_TEXT]): the last run printed EXPECTED_TEXT
# (default ${EXPECTED}) and a newline.
function(expect_output what)
  set(expected "${EXPECTED}")
  if(ARGC GREATER 1)
    set(expected "${ARGV1}")
  endif()
  if(NOT output STREQUAL "${expected}\n")
    message(FATAL_ERROR "${what} printed '${output}', expected '${expected}'")
  endif()
  message(STATUS "${what}: ${expected}")
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The shared object under its versioned name with both links, its SONAME,
# the header, the CMake package and the pkg-config file.
file(GLOB_RECURSE libraries LIST_DIRECTORIES false RELATIVE ${prefix}
     ${prefix}/*libscore_lambda.so*)
# (The Python package's link to the library, when it is installed too, is
# not one of them.)
list(FILTER libraries EXCLUDE REGEX "/score_lambda/libscore_lambda")
list(SORT libraries)
message(STATUS "installed: ${libraries}")
list(LENGTH libraries count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "expected libscore_lambda.so, .so.1 and .so.${VERSION}, found: ${libraries}")
endif()
list(GET libraries 2 real)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT real MATCHES "libscore_lambda\\.so\\.${version_pattern}$")
  message(FATAL_ERROR "no libscore_lambda.so.${VERSION} among ${libraries}")
endif()
find_program(READELF readelf)
if(READELF)
  run(${READELF} -d ${prefix}/${real})
  if(NOT output MATCHES "Library soname: \\[libscore_lambda\\.so\\.1\\]")
    message(FATAL_ERROR "SONAME of ${real} is not libscore_lambda.so.1:\n${output}")
  endif()
endif()
foreach(file include/score_lambda/score_lambda.h include/score_lambda/score_lambda.hpp)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The installed command-line tool finds the installed library.
if(EXISTS ${prefix}/bin/score-lambda)
  run(${prefix}/bin/score-lambda --matrix BLOSUM62)
  if(NOT output MATCHES "^BLOSUM62: lambda = ")
    message(FATAL_ERROR "installed score-lambda printed '${output}'")
  endif()
  message(STATUS "installed score-lambda: ${output}")
  foreach(file share/man/man1/score-lambda.1 share/bash-completion/completions/score-lambda)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
endif()

# find_package
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/find_package
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${SANITIZER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/find_package)
run(${WORK_DIR}/find_package/consumer)
expect_output("find_package consumer")

# find_package, C++ over the C++ header
run(${CMAKE_COMMAND} -S ${CXX_CONSUMER_DIR} -B ${WORK_DIR}/cxx_find_package
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS=${SANITIZER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SANITIZER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cxx_find_package)
run(${WORK_DIR}/cxx_find_package/cxx_consumer)
expect_output("C++ find_package consumer" "${EXPECTED_CXX}")

# pkg-config
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config missing: pkg-config consumer skipped")
  return()
endif()
get_filename_component(libdir ${prefix}/${real} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run(${PKG_CONFIG} --cflags --libs score_lambda)
separate_arguments(flags UNIX_COMMAND "${output} ${SANITIZER_FLAGS}")
run(${C_COMPILER} ${CONSUMER_DIR}/consumer.c ${flags} -Wl,-rpath,${libdir}
    -o ${WORK_DIR}/pkg_config_consumer)
run(${WORK_DIR}/pkg_config_consumer)
expect_output("pkg-config consumer")
