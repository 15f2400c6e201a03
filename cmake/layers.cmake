# Calls and includes go downward only.
#
# The layers and their order are written once: each layer is a target that
# calls kestrel_layer_headers, and what lies below it is what it links
# (target_link_libraries). Everything else that names the layers (the checks
# here, the installed libraries and headers, the test programs, the refused
# includes) is derived from those links.
#
# Headers: each layer's target sees the source tree through an include root
# of its own in the build tree, which links to that layer's folder (or, for
# door_context, holds a copy of its one header) and nothing else. A target sees its own root
# and, through what it links, the roots of the layers below it, so an include
# of a higher layer's header (statsdoor/ from platform/, veldcom/ from
# serial/) is a missing file and fails the build.
#
# A layer's public headers (its folder's own, not those under internal/)
# are its HEADERS file set, which is what gets installed; they are named
# through the include root, so the set adds no other include path.
function(kestrel_layer_headers layer)
  set(root ${CMAKE_BINARY_DIR}/layer_include/${layer})
  set(headers "")
  set(public_headers "")
  foreach(entry IN LISTS ARGN)
    set(link ${root}/kestrel/${entry})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/kestrel/${entry})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/kestrel/${entry} ${link} SYMBOLIC)
      file(GLOB entry_public CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/kestrel
           ${PROJECT_SOURCE_DIR}/kestrel/${entry}/*.h)
      file(GLOB entry_internal CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/kestrel
           ${PROJECT_SOURCE_DIR}/kestrel/${entry}/internal/*.h)
      list(APPEND headers ${entry_public} ${entry_internal})
      list(APPEND public_headers ${entry_public})
    else()
      # A header alone is a copy, kept up to date by the configure step: a
      # link would be installed as a link into this tree.
      if(IS_SYMLINK ${link})
        file(REMOVE ${link})
      endif()
      configure_file(${PROJECT_SOURCE_DIR}/kestrel/${entry} ${link} COPYONLY)
      list(APPEND headers ${entry})
      if(NOT entry MATCHES "/internal/")
        list(APPEND public_headers ${entry})
      endif()
    endif()
  endforeach()
  list(TRANSFORM headers PREPEND kestrel/)
  list(SORT headers)
  list(TRANSFORM public_headers PREPEND ${root}/kestrel/)
  target_include_directories(${layer} PUBLIC $<BUILD_INTERFACE:${root}>)
  target_sources(${layer} PUBLIC FILE_SET HEADERS BASE_DIRS ${root} FILES ${public_headers})
  set_property(TARGET ${layer} PROPERTY KESTREL_LAYER_HEADERS ${headers})
  set_property(GLOBAL APPEND PROPERTY KESTREL_LAYERS ${layer})
endfunction()

# The layers layer links itself (target_link_libraries), in the order given.
function(kestrel_layer_links layer out)
  get_property(layers GLOBAL PROPERTY KESTREL_LAYERS)
  get_target_property(links ${layer} LINK_LIBRARIES)
  set(below "")
  foreach(link IN LISTS links)
    if(link IN_LIST layers)
      list(APPEND below ${link})
    endif()
  endforeach()
  set(${out} ${below} PARENT_SCOPE)
endfunction()

# Every layer below layer, each before the ones it calls (the order a linker
# wants them in). Links that go round in a circle have no such order, and
# fail the configuration.
function(kestrel_layers_below layer out)
  set(below "")
  set(pending ${layer})
  while(pending)
    list(POP_FRONT pending next)
    kestrel_layer_links(${next} links)
    foreach(link IN LISTS links)
      if(NOT link IN_LIST below)
        list(APPEND below ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  # Kahn's order: take first whichever layer nothing left above it links.
  set(ordered "")
  while(below)
    set(taken "")
    foreach(candidate IN LISTS below)
      set(linked_from_above FALSE)
      foreach(other IN LISTS below)
        kestrel_layer_links(${other} links)
        if(candidate IN_LIST links)
          set(linked_from_above TRUE)
        endif()
      endforeach()
      if(NOT linked_from_above)
        set(taken ${candidate})
        break()
      endif()
    endforeach()
    if(NOT taken)
      list(JOIN below ", " circle)
      message(FATAL_ERROR "The links of ${circle} go round in a circle: "
                          "a layer links only the layers below it")
    endif()
    list(APPEND ordered ${taken})
    list(REMOVE_ITEM below ${taken})
  endwhile()
  set(${out} ${ordered} PARENT_SCOPE)
endfunction()

# The folders of the given layers under kestrel/, each once (door_context's
# is doormdm's).
function(kestrel_layer_folders out)
  set(folders "")
  foreach(layer IN LISTS ARGN)
    get_target_property(dir ${layer} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/kestrel ${dir})
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# The checks of every layer, once all are defined; a circle of links fails
# here already, as the layers below each are put in order.
function(kestrel_layer_checks)
  get_property(layers GLOBAL PROPERTY KESTREL_LAYERS)
  foreach(layer IN LISTS layers)
    kestrel_layers_below(${layer} below)
    kestrel_layer_call_check(${layer})
  endforeach()
  kestrel_include_graph_check(${layers})
endfunction()

# Calls: each layer is linked whole (every object, not just the ones
# something asks for) into a small program together with the layers below it
# and nothing else: a call upward is then an undefined reference and the
# build fails.
function(kestrel_layer_call_check layer)
  set(stub ${CMAKE_BINARY_DIR}/layer_check_main.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "int main() { return 0; }\n")
  endif()
  add_executable(layer_check_${layer} ${stub})
  target_link_libraries(layer_check_${layer} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>")
endfunction()

# Files inside a layer include each other one way only: every build in which
# one of them changed looks for a loop of includes (tools/include-graph.sh)
# and fails on one.
function(kestrel_include_graph_check)
  kestrel_layer_folders(folders ${ARGN})
  set(files "")
  foreach(folder IN LISTS folders)
    file(GLOB folder_files CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/kestrel/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/kestrel/${folder}/*.h)
    list(APPEND files ${folder_files})
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/include_graph.checked)
  set(graph ${PROJECT_SOURCE_DIR}/tools/include-graph.sh)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${graph} --check ${folders}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${graph}
    COMMENT "Looking for include loops inside the layers"
    VERBATIM)
  add_custom_target(include_graph_check ALL DEPENDS ${stamp})
endfunction()

# The header rule, checked (ctest's layer_headers.* tests): for every layer
# and every layer it does not link, a source of the first that includes a
# header of the second (one it cannot see through what it links) fails for
# that header's absence; the same source compiles with the include paths of
# the header's own layer, so the refusal is the rule and not a broken path.
function(kestrel_layer_include_checks)
  get_property(layers GLOBAL PROPERTY KESTREL_LAYERS)
  set(allowed_headers "")
  foreach(layer IN LISTS layers)
    kestrel_layers_below(${layer} below)
    set(visible "")
    foreach(seen IN LISTS layer below)
      get_target_property(headers ${seen} KESTREL_LAYER_HEADERS)
      list(APPEND visible ${headers})
    endforeach()
    foreach(owner IN LISTS layers)
      if(owner STREQUAL layer OR owner IN_LIST below)
        continue()
      endif()
      get_target_property(headers ${owner} KESTREL_LAYER_HEADERS)
      list(REMOVE_ITEM headers ${visible})
      if(headers)
        list(GET headers 0 header)
        string(MAKE_C_IDENTIFIER ${header} name)
        kestrel_include_test(layer_headers.${layer}_cannot_include_${name} ${layer} ${header})
        set_tests_properties(layer_headers.${layer}_cannot_include_${name} PROPERTIES
          PASS_REGULAR_EXPRESSION "${header}'?:? (No such file|file not found)")
        if(NOT header IN_LIST allowed_headers)
          list(APPEND allowed_headers ${header})
          kestrel_include_test(layer_headers.${owner}_includes_${name} ${owner} ${header})
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# A test that compiles one include of header with the include paths of target.
function(kestrel_include_test test target header)
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${CMAKE_BINARY_DIR}/layer_include_checks/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  add_test(NAME ${test}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
                   "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>" ${source}
           COMMAND_EXPAND_LISTS)
endfunction()
