# The check of file-scope state refuses each kind of mutable state in the
# fixture tree and lets every allowed kind pass: it must fail, naming
# exactly the variables expected.
#   cmake -DCHECK=<file_scope_state> -DTREE=<fixture> -P file_scope_state_refuses.cmake
execute_process(COMMAND ${CHECK} ${TREE} doormdm platform veldcom
                OUTPUT_VARIABLE found RESULT_VARIABLE status)
file(READ ${TREE}/expected.txt expected)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with refused state:\n${found}")
endif()
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "the check found:\n${found}\nexpected:\n${expected}")
endif()
