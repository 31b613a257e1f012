# score_lambda_find_python_with(OUT GIVEN IMPORTS): sets OUT to a python3
# that runs "import IMPORTS" (e.g. "numpy, scipy"): GIVEN when it is set and
# does, else the first python3 on PATH that does, then /usr/bin/python3;
# empty when none does.
function(score_lambda_find_python_with out given imports)
  if(given)
    set(candidates "${given}")
  else()
    string(REPLACE ":" ";" path_dirs "$ENV{PATH}")
    set(candidates "")
    foreach(dir IN LISTS path_dirs)
      list(APPEND candidates "${dir}/python3")
    endforeach()
    list(APPEND candidates /usr/bin/python3)
  endif()
  set(found "")
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}")
      execute_process(COMMAND "${candidate}" -c "import ${imports}"
                      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      if(rc EQUAL 0)
        set(found "${candidate}")
        break()
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
