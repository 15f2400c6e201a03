# Calls and includes go downward only.
#
# Headers: each layer's target sees the source tree through an include root
# of its own in the build tree, which links to that layer's folder (or, for
# door_context, its one header) and nothing else. A target sees its own root
# and, through what it links, the roots of the layers below it, so an include
# of a higher layer's header (statsdoor/ from platform/, veldcom/ from
# serial/) is a missing file and fails the build.
function(kestrel_layer_headers layer)
  set(root ${CMAKE_BINARY_DIR}/layer_include/${layer})
  foreach(entry IN LISTS ARGN)
    set(link ${root}/kestrel/${entry})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${entry} ${link} SYMBOLIC)
  endforeach()
  target_include_directories(${layer} PUBLIC ${root})
  set_property(GLOBAL APPEND PROPERTY KESTREL_LAYERS ${layer})
endfunction()

# The folders of the layers, each once (door_context's is doormdm's).
function(kestrel_layer_folders out)
  get_property(layers GLOBAL PROPERTY KESTREL_LAYERS)
  set(folders "")
  foreach(layer IN LISTS layers)
    get_target_property(dir ${layer} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Files inside a layer include each other one way only: every build in which
# one of them changed looks for a loop of includes (tools/include-graph.sh).
function(kestrel_include_graph_check)
  kestrel_layer_folders(folders)
  set(files "")
  foreach(folder IN LISTS folders)
    file(GLOB folder_files CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND files ${folder_files})
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/include_graph.checked)
  set(graph ${PROJECT_SOURCE_DIR}/tools/include-graph.sh)
  # Until the loops of this round are gone it reports them and goes on.
  list(JOIN folders " " folder_words)
  add_custom_command(OUTPUT ${stamp}
    COMMAND sh -c "${graph} --check ${folder_words} || true"
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${graph}
    COMMENT "Looking for include loops inside the layers"
    VERBATIM)
  add_custom_target(include_graph_check ALL DEPENDS ${stamp})
endfunction()

# Calls: each layer is linked whole (every object, not just the ones
# something asks for) into a small program together with the layers below it
# and nothing else: a call upward is then an undefined reference and the
# build fails.
function(kestrel_layer_check layer)
  set(stub ${CMAKE_BINARY_DIR}/layer_check_main.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "int main() { return 0; }\n")
  endif()
  add_executable(layer_check_${layer} ${stub})
  target_link_libraries(layer_check_${layer} PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>" ${ARGN})
endfunction()

# The header rule, checked: a source of layer that includes header (of a layer
# it must not see) fails for that header's absence; the same source compiles
# with the include paths of owner, the layer the header belongs to, so the
# refusal is the rule and not a broken path.
function(kestrel_layer_include_refused layer header owner)
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${CMAKE_BINARY_DIR}/layer_include_checks/${layer}_${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  set(refused layer_headers.${layer}_cannot_include_${name})
  set(allowed layer_headers.${owner}_includes_${name})
  foreach(test_and_target ${refused}:${layer} ${allowed}:${owner})
    string(REPLACE ":" ";" pair ${test_and_target})
    list(GET pair 0 test)
    list(GET pair 1 target)
    add_test(NAME ${test}
             COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
                     "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>" ${source}
             COMMAND_EXPAND_LISTS)
  endforeach()
  set_tests_properties(${refused} PROPERTIES
    PASS_REGULAR_EXPRESSION "${header}'?:? (No such file|file not found)")
endfunction()
