# What `cmake --install` puts on the system, and the Debian and RPM packages that `cpack` makes of it
# (scripts/package: a Release build with the shipped settings).
#
# The product's name, version, description and bundle icons are read from the context sources, so the packages
# say what the running program says of itself.

set(VANDRELITH_PACKAGE_MAINTAINER "Vandrelith Cloud <desktop@vandrelith.cloud>"
    CACHE STRING "Maintainer of the Debian and RPM packages: \"Name <address>\"")

function(vandrelith_context_text out file name)
  file(READ ${PROJECT_SOURCE_DIR}/${file} text)
  if(NOT text MATCHES "${name} = \"([^\"]*)\"")
    message(FATAL_ERROR "${file} does not define ${name}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
vandrelith_context_text(VANDRELITH_PRODUCT_NAME context/build_settings.h.in kProductName)
vandrelith_context_text(VANDRELITH_PRODUCT_VERSION context/build_settings.h.in kProductVersion)
vandrelith_context_text(VANDRELITH_PACKAGE_DESCRIPTION context/package_details.h kPackageDescription)
if(NOT VANDRELITH_PRODUCT_VERSION VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the product version ${VANDRELITH_PRODUCT_VERSION} is not the project's ${PROJECT_VERSION}")
endif()

# "Vandrelith Cloud" -> "vandrelith-cloud": the package, the program, its desktop entry and its icon share the name.
string(TOLOWER "${VANDRELITH_PRODUCT_NAME}" package_name)
string(REPLACE " " "-" package_name "${package_name}")
if(NOT package_name STREQUAL "vandrelith-cloud")
  message(FATAL_ERROR "package name ${package_name} is not the program's name vandrelith-cloud")
endif()

# Packages install under /usr; `cmake --install --prefix` puts the same files under any prefix.
set(VANDRELITH_PACKAGE_PREFIX /usr)

install(TARGETS vandrelith-cloud RUNTIME DESTINATION bin)
# The desktop entry routes vandrelithcloud: links to the program; the program never registers the scheme itself.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vandrelith-cloud.desktop DESTINATION share/applications)

# The bundle's PNG icons, in their listed order, into the hicolor theme: "NxN.png" at NxN, "NxN@2x.png" at NxN@2.
file(READ ${PROJECT_SOURCE_DIR}/context/app_configuration.h bundle_text)
string(REGEX MATCHALL "\"icons/[^\"]+\\.png\"" bundle_pngs "${bundle_text}")
if(NOT bundle_pngs)
  message(FATAL_ERROR "context/app_configuration.h lists no PNG bundle icons")
endif()
foreach(quoted IN LISTS bundle_pngs)
  string(REPLACE "\"" "" png "${quoted}")
  if(NOT png MATCHES "^icons/([0-9]+x[0-9]+)(@2x)?\\.png$")
    message(FATAL_ERROR "bundle icon ${png} is not named by its size")
  endif()
  set(size_dir "${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_2)
    string(APPEND size_dir "@2")
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/${png} DESTINATION share/icons/hicolor/${size_dir}/apps
          RENAME ${package_name}.png)
  list(APPEND icon_dirs ${VANDRELITH_PACKAGE_PREFIX}/share/icons/hicolor/${size_dir})
endforeach()

# The documents a Debian package carries: copyright, change log and manual page, compressed reproducibly.
set(package_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${package_doc_dir})
set(VANDRELITH_CHANGELOG_DATE "Wed, 16 Dec 2026 12:00:00 +0000")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${package_doc_dir}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/vandrelith-cloud.1.in ${package_doc_dir}/vandrelith-cloud.1 @ONLY)
foreach(doc changelog vandrelith-cloud.1)
  execute_process(COMMAND gzip -9 -n -c ${package_doc_dir}/${doc} OUTPUT_FILE ${package_doc_dir}/${doc}.gz
                  RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${doc}")
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${package_doc_dir}/changelog.gz
        DESTINATION share/doc/${package_name})
install(FILES ${package_doc_dir}/vandrelith-cloud.1.gz DESTINATION share/man/man1)

# Maintainer scripts: refresh the desktop-entry and icon caches after install and after removal.
foreach(script postinst postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/refresh_caches.sh.in ${package_doc_dir}/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
endforeach()

set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_PACKAGE_VERSION ${VANDRELITH_PRODUCT_VERSION})
set(CPACK_PACKAGE_VENDOR "${VANDRELITH_PRODUCT_NAME}")
set(CPACK_PACKAGE_CONTACT "${VANDRELITH_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VANDRELITH_PACKAGE_DESCRIPTION}")
# The long description, in lines a package manager shows as they are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "One window with the Vandrelith Cloud web application, a tray icon and menu,"
       "one running instance per user, and vandrelithcloud: links opened in the"
       "client. It looks for an update at every start.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${VANDRELITH_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB RPM)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANDRELITH_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The update check loads libcurl when it first needs it (dlopen), so the binary's own links cannot name it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_doc_dir}/postinst ${package_doc_dir}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_REQUIRES "libcurl.so.4()(64bit)")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Internet")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The maintainer scripts name the folders under /usr.
set(CPACK_PACKAGE_RELOCATABLE OFF)
# Only the package's own files: no debug-id links beside them.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${package_doc_dir}/postinst)
set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${package_doc_dir}/postrm)
# Folders that the system's own packages hold: the package must not claim them.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    ${VANDRELITH_PACKAGE_PREFIX}/share/applications ${VANDRELITH_PACKAGE_PREFIX}/share/icons
    ${VANDRELITH_PACKAGE_PREFIX}/share/icons/hicolor ${VANDRELITH_PACKAGE_PREFIX}/share/man
    ${VANDRELITH_PACKAGE_PREFIX}/share/man/man1)
foreach(dir IN LISTS icon_dirs)
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${dir} ${dir}/apps)
endforeach()

include(CPack)
