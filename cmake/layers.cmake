# Calls go downward only. Each layer is linked whole (every object, not just
# the ones something asks for) into a small program together with the layers
# below it and nothing else: a call upward is then an undefined reference and
# the build fails.
function(kestrel_layer_check layer)
  set(stub ${CMAKE_BINARY_DIR}/layer_check_main.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "int main() { return 0; }\n")
  endif()
  add_executable(layer_check_${layer} ${stub})
  target_link_libraries(layer_check_${layer} PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>" ${ARGN})
endfunction()
