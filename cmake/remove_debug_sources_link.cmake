# CPack runs this once the packages are made: the link through which the -debuginfo took the sources goes, so no
# build tree holds a link back to the sources around it.
file(REMOVE "${CPACK_VANDRELITH_DEBUG_SOURCES}")
