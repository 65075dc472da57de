# CPack runs this on the files it has staged, before each generator packs them (the -dbgsym and -debuginfo
# packages are split off after it).
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")

# The compilers' version notes go, as a distribution's packages strip them.
foreach(program IN LISTS programs)
  execute_process(COMMAND objcopy --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The RPM's -debuginfo takes the sources through a link of a long name (cmake/packaging.cmake says why): the debug
# information is made to name them there.
if(CPACK_GENERATOR STREQUAL "RPM")
  find_program(debugedit debugedit PATHS /usr/lib/rpm)
  if(NOT debugedit)
    message(FATAL_ERROR "debugedit is not installed: the -debuginfo package cannot hold the sources")
  endif()
  file(CREATE_LINK "${CPACK_VANDRELITH_SOURCE_DIR}" "${CPACK_VANDRELITH_DEBUG_SOURCES}" SYMBOLIC)
  foreach(program IN LISTS programs)
    execute_process(COMMAND ${debugedit} -b "${CPACK_VANDRELITH_SOURCE_DIR}" -d "${CPACK_VANDRELITH_DEBUG_SOURCES}"
                            "${program}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
