# Sanitizer flags of this build, wherever they were set (CMAKE_<LANG>_FLAGS
# or add_compile_options), for the tests that use the library from outside
# the build: the installed-package consumer and the Python interpreter.

# Sets `out` to the -fsanitize... and -fno-sanitize... flags in effect for
# the calling directory.
function(score_lambda_sanitizer_flags out)
  get_directory_property(options COMPILE_OPTIONS)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}")
  set(found "")
  foreach(flag IN LISTS options flags)
    if(flag MATCHES "^-f(no-)?sanitize")
      list(APPEND found ${flag})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Sets `out` to the AddressSanitizer runtime that a program built without it
# (python3) must preload before it can load the library, followed by the C++
# runtime (its exception interceptor needs libstdc++ at start-up), or to ""
# when the flags do not ask for AddressSanitizer.
function(score_lambda_asan_runtime out flags)
  set(runtime "")
  if("${flags}" MATCHES "-fsanitize=[^;]*address")
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      set(name libclang_rt.asan-x86_64.so)
    else()
      set(name libasan.so)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                    OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(APPEND runtime " ${cxx_runtime}")
  endif()
  set(${out} "${runtime}" PARENT_SCOPE)
endfunction()
