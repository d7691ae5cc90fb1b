# Run by CPack after it has staged (and stripped) the packages' files: takes
# the compiler's version notes (.comment, .note) out of the programs as
# Debian's own packages do, leaving the build ID.
file(GLOB programs ${CPACK_TEMPORARY_DIRECTORY}/*/usr/bin/* ${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*)
foreach(program IN LISTS programs)
  if(NOT IS_SYMLINK ${program})
    execute_process(COMMAND ${CPACK_NIVORA_STRIP} --remove-section=.comment --remove-section=.note ${program}
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "strip failed on ${program}")
    endif()
  endif()
endforeach()
