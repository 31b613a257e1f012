# score_lambda_embed_texts(TARGET SYMBOL DIR HEADER NAMESPACE NAME...): adds to
# TARGET a generated source that defines the BuiltinTexts SYMBOL of
# NAMESPACE (declared in HEADER) from the files DIR/NAME, in the order given.
function(score_lambda_embed_texts target symbol dir header namespace)
  set(files "")
  foreach(name IN LISTS ARGN)
    list(APPEND files ${dir}/${name})
  endforeach()
  string(REPLACE ";" "," names "${ARGN}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DDATA_DIR=${dir} -DNAMES=${names} -DSYMBOL=${symbol}
            -DHEADER=${header} -DNAMESPACE=${namespace}
            -DOUTPUT=${source} -P ${PROJECT_SOURCE_DIR}/cmake/embed_texts.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/embed_texts.cmake
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
