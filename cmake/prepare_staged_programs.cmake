# CPack runs this on the files it has staged, before each generator packs them (the -dbgsym and -debuginfo
# packages are split off after it).
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
find_program(debugedit debugedit PATHS /usr/lib/rpm)
foreach(program IN LISTS programs)
  # The compilers' version notes go, as a distribution's packages strip them.
  execute_process(COMMAND objcopy --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
  # The RPM's -debuginfo takes the sources through a link of a long name (cmake/packaging.cmake says why): the
  # debug information names them there.
  if(CPACK_GENERATOR STREQUAL "RPM")
    if(NOT debugedit)
      message(FATAL_ERROR "debugedit is not installed: the -debuginfo package cannot hold the sources")
    endif()
    execute_process(COMMAND ${debugedit} -b "${CPACK_VANDRELITH_SOURCE_DIR}" -d "${CPACK_VANDRELITH_DEBUG_SOURCES}"
                            "${program}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
