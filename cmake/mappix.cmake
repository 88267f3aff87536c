# Project-wide helpers. Sources are found by globbing, so adding a file to an area needs no
# change here; CONFIGURE_DEPENDS makes the build notice new files.

# g++ 12 reports -Wrestrict falsely on std::string assignment (a known compiler fault).
set(MAPPIX_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter -Wno-restrict)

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
