# Every function and object in a section of its own, so a door's link keeps
# only what the door reaches (the library's static archives included).
add_compile_options(-ffunction-sections -fdata-sections)

# A door as a board runs it, once for every caller: libstdc++ and libgcc
# linked into the program (the dynamic loader's binding of libstdc++ was most
# of the door's start), the sections it does not reach dropped, and no shared
# library it needs nothing from (libm: the library rounds on its own). The
# sanitizer builds keep the shared run-time their checks expect.
function(kestrel_lean_door target)
  if(NOT KESTREL_SANITIZE AND NOT KESTREL_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
                        -Wl,--gc-sections -Wl,--as-needed)
  endif()
endfunction()
