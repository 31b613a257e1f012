# Every place that states the version states VERSION (the CMake project's,
# itself read from the header): the header's macros, the shared object's
# file name, the library's score_lambda_version() and the tool's --version,
# pkg-config, the CMake package, the Python package and the man page.
#   cmake -DVERSION=... -DHEADER=... -DLIBRARY_FILE=... -DTOOL=... -DPKG_CONFIG_FILE=...
#         -DPACKAGE_VERSION_FILE=... -DPYTHON_VERSION_FILE=... -DWHEEL_BACKEND=...
#         -DMAN_PAGE=... -P version_test.cmake
set(failures "")

# expect(WHAT FOUND): FOUND must be VERSION.
function(expect what found)
  if(NOT found STREQUAL VERSION)
    set(failures "${failures}\n  ${what}: '${found}', not '${VERSION}'" PARENT_SCOPE)
  else()
    message(STATUS "${what}: ${found}")
  endif()
endfunction()

# first_match(OUT FILE REGEX): the first group of REGEX in FILE, or "".
function(first_match out file regex)
  file(STRINGS "${file}" lines REGEX "${regex}")
  set(value "")
  if(lines)
    list(GET lines 0 line)
    string(REGEX REPLACE ".*${regex}.*" "\\1" value "${line}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

first_match(major ${HEADER} "#define SCORE_LAMBDA_VERSION_MAJOR ([0-9]+)")
first_match(minor ${HEADER} "#define SCORE_LAMBDA_VERSION_MINOR ([0-9]+)")
first_match(patch ${HEADER} "#define SCORE_LAMBDA_VERSION_PATCH ([0-9]+)")
first_match(string ${HEADER} "#define SCORE_LAMBDA_VERSION_STRING \"([0-9.]+)\"")
expect("header MAJOR.MINOR.PATCH" "${major}.${minor}.${patch}")
expect("header SCORE_LAMBDA_VERSION_STRING" "${string}")

string(REGEX REPLACE "^libscore_lambda\\.so\\." "" so_version "${LIBRARY_FILE}")
expect("shared object ${LIBRARY_FILE}" "${so_version}")

execute_process(COMMAND ${TOOL} --version OUTPUT_VARIABLE tool_out RESULT_VARIABLE status)
string(REGEX MATCH "^score-lambda ([0-9.]+) \\(library ([0-9.]+)\\)\n$" matched "${tool_out}")
expect("score-lambda --version" "${CMAKE_MATCH_1}")
expect("score_lambda_version()" "${CMAKE_MATCH_2}")

first_match(pc ${PKG_CONFIG_FILE} "^Version: ([0-9.]+)")
expect("pkg-config" "${pc}")
first_match(package ${PACKAGE_VERSION_FILE} "set\\(PACKAGE_VERSION \"([0-9.]+)\"\\)")
expect("CMake package" "${package}")

first_match(python ${PYTHON_VERSION_FILE} "^__version__ = \"([0-9.]+)\"")
expect("Python __version__" "${python}")
# The wheel's version is the one _version.py states.
first_match(source ${WHEEL_BACKEND} "open\\(os.path.join\\(_PACKAGE_DIR, \"([a-z_.]+)\"\\)")
if(NOT source STREQUAL "_version.py")
  set(failures "${failures}\n  the wheel's build backend takes its version from '${source}'")
endif()

first_match(man ${MAN_PAGE} "^\\.TH .* \"score_lambda ([0-9.]+)\"")
expect("man page" "${man}")

if(failures)
  message(FATAL_ERROR "versions disagree:${failures}")
endif()
