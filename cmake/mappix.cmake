# Project-wide helpers. Sources are found by globbing, so adding a file to an area needs no
# change here; CONFIGURE_DEPENDS makes the build notice new files.

set(MAPPIX_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
# g++ 12 reports -Wrestrict falsely on std::string assignment (a known compiler fault).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND MAPPIX_WARNINGS -Wno-restrict)
endif()

# Shared objects are linked with every symbol resolved, except where clang's sanitizers are on:
# their runtime is linked into the executable only, so a library cannot resolve it alone.
set(MAPPIX_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (MAPPIX_SANITIZE OR MAPPIX_FUZZ))
  set(MAPPIX_NO_UNDEFINED)
endif()

function(mappix_glob out)
  set(files)
  foreach(pattern IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${pattern})
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(mappix_warnings target)
  target_compile_options(${target} PRIVATE ${MAPPIX_WARNINGS})
endfunction()
