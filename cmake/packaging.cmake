# What `cmake --install` puts on the system, and the Debian and RPM packages that `cpack` makes of it
# (scripts/package: a Release build with the shipped settings).
#
# The product's name, version, description and bundle icons are read from the context sources, so the packages
# say what the running program says of itself.

set(VANDRELITH_PACKAGE_MAINTAINER "Vandrelith Cloud <desktop@vandrelith.cloud>"
    CACHE STRING "Maintainer of the Debian and RPM packages: \"Name <address>\"")
set(VANDRELITH_PACKAGE_HOMEPAGE "${VANDRELITH_PRODUCTION_ORIGIN}"
    CACHE STRING "Home page of the packages (Debian Homepage, RPM URL, AppStream homepage)")
set(VANDRELITH_PACKAGE_LICENSE "LicenseRef-proprietary"
    CACHE STRING "Licence of the program, an SPDX expression (copyright file, RPM License, AppStream)")
if(NOT VANDRELITH_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <([^<> ]+@[^<> ]+)>$")
  message(FATAL_ERROR "VANDRELITH_PACKAGE_MAINTAINER \"${VANDRELITH_PACKAGE_MAINTAINER}\" is not \"Name <address>\"")
endif()
set(VANDRELITH_MAINTAINER_ADDRESS "${CMAKE_MATCH_1}")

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
vandrelith_context_text(VANDRELITH_IDENTIFIER context/build_settings.h.in kIdentifier)
vandrelith_context_text(VANDRELITH_DEEP_LINK_SCHEME context/build_settings.h.in kDeepLinkScheme)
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
# GIO routes a link to an entry only once the folder's desktop-entry cache names it. A staged install (DESTDIR,
# as CPack packs) leaves the cache to the package's own scripts, which refresh the system's.
install(CODE [[
  find_program(update_desktop_database update-desktop-database)
  if("$ENV{DESTDIR}" STREQUAL "" AND update_desktop_database)
    execute_process(COMMAND ${update_desktop_database} -q "${CMAKE_INSTALL_PREFIX}/share/applications")
  endif()
]])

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
set(VANDRELITH_RELEASE_DATE 2026-12-16)
execute_process(COMMAND date -u -R -d "${VANDRELITH_RELEASE_DATE} 12:00:00Z" OUTPUT_VARIABLE VANDRELITH_CHANGELOG_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${package_doc_dir}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${package_doc_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/vandrelith-cloud.1.in ${package_doc_dir}/vandrelith-cloud.1 @ONLY)
foreach(doc changelog vandrelith-cloud.1)
  execute_process(COMMAND gzip -9 -n -c ${package_doc_dir}/${doc} OUTPUT_FILE ${package_doc_dir}/${doc}.gz
                  RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${doc}")
  endif()
endforeach()
install(FILES ${package_doc_dir}/copyright ${package_doc_dir}/changelog.gz DESTINATION share/doc/${package_name})
install(FILES ${package_doc_dir}/vandrelith-cloud.1.gz DESTINATION share/man/man1)

# The AppStream description software centres show, under the product's identifier.
set(metainfo ${package_doc_dir}/${VANDRELITH_IDENTIFIER}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/vandrelith-cloud.metainfo.xml.in ${metainfo} @ONLY)
install(FILES ${metainfo} DESTINATION share/metainfo)

# The libraries the program opens itself (base/loaded_library.h): the binary does not link them, so neither
# dpkg-shlibdeps nor rpm can see them, and both packages declare them here.
file(READ ${PROJECT_SOURCE_DIR}/base/loaded_library.h loaded_library_text)
string(REGEX MATCHALL "\"lib[A-Za-z0-9_+-]+\\.so\\.[0-9]+\"" opened_sonames "${loaded_library_text}")
if(NOT opened_sonames)
  message(FATAL_ERROR "base/loaded_library.h lists no library")
endif()
set(opened_debian_packages)
set(opened_rpm_requires)
# rpm writes a library's soname as it is for a 32-bit program, and marked for a 64-bit one.
set(rpm_soname_suffix "")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(rpm_soname_suffix "()(64bit)")
endif()
find_program(VANDRELITH_DPKG_QUERY dpkg-query)
foreach(quoted IN LISTS opened_sonames)
  string(REPLACE "\"" "" soname "${quoted}")
  list(APPEND opened_rpm_requires "${soname}${rpm_soname_suffix}")
  # The Debian package that ships the library is the one the .deb depends on.
  if(VANDRELITH_DPKG_QUERY)
    execute_process(COMMAND ${VANDRELITH_DPKG_QUERY} -S "*/${soname}" OUTPUT_VARIABLE owners RESULT_VARIABLE status
                    ERROR_QUIET)
    string(REGEX MATCH "^[^:,]+" owner "${owners}")
    if(NOT status EQUAL 0 OR NOT owner)
      message(FATAL_ERROR "no installed Debian package ships ${soname}, which the program opens")
    endif()
    list(APPEND opened_debian_packages ${owner})
  endif()
endforeach()
list(REMOVE_DUPLICATES opened_debian_packages)
string(JOIN ", " opened_debian_depends ${opened_debian_packages})
string(JOIN ", " opened_rpm_requires ${opened_rpm_requires})

# Closing the window hides the client in its tray, and stock GNOME shows no tray without this extension.
set(tray_host_package gnome-shell-extension-appindicator)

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
set(CPACK_PACKAGE_HOMEPAGE_URL "${VANDRELITH_PACKAGE_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${VANDRELITH_PACKAGE_PREFIX})
# The program is stripped by each generator, which keeps its debug information in a package of its own
# (-dbgsym, -debuginfo); the compiler's version notes go as well.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/prepare_staged_programs.cmake)
set(CPACK_GENERATOR DEB RPM)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANDRELITH_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${opened_debian_depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${tray_host_package}")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_doc_dir}/postinst ${package_doc_dir}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
# CPack has no setting for the packager, nor one for a weak dependency that it does not drop with rpm 4.18, and
# its spec's free text lands after the -debuginfo package's section: the two header lines follow the requirements.
string(JOIN "\n" CPACK_RPM_PACKAGE_REQUIRES "${opened_rpm_requires}" "Recommends: ${tray_host_package}"
       "Packager: ${VANDRELITH_PACKAGE_MAINTAINER}")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Internet")
set(CPACK_RPM_PACKAGE_LICENSE "${VANDRELITH_PACKAGE_LICENSE}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The maintainer scripts name the folders under /usr.
set(CPACK_PACKAGE_RELOCATABLE OFF)
# Only the package's own files: no debug-id links beside them.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
# The -debuginfo package holds the symbols and the sources they name, which debugedit moves under
# /usr/src/debug. CPack takes the sources only out of a folder whose path is at least as long as their place there,
# and the tree's own may be shorter: they are reached through a link of a long name, at which the staged
# program's debug information is pointed first, and which is there only while CPack packs
# (cmake/prepare_staged_programs.cmake, cmake/remove_debug_sources_link.cmake).
set(CPACK_VANDRELITH_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_VANDRELITH_DEBUG_SOURCES ${package_doc_dir}/sources-named-by-the-debug-information)
file(REMOVE ${CPACK_VANDRELITH_DEBUG_SOURCES})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/remove_debug_sources_link.cmake)
set(CPACK_BUILD_SOURCE_DIRS ${CPACK_VANDRELITH_DEBUG_SOURCES})
set(CPACK_RPM_BUILD_SOURCE_DIRS_PREFIX /usr/src/debug/${package_name})
set(CPACK_RPM_DEBUGINFO_PACKAGE ON)
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${package_doc_dir}/postinst)
set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${package_doc_dir}/postrm)
# Folders that the system's own packages hold: the package must not claim them.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    ${VANDRELITH_PACKAGE_PREFIX}/share/applications ${VANDRELITH_PACKAGE_PREFIX}/share/icons
    ${VANDRELITH_PACKAGE_PREFIX}/share/icons/hicolor ${VANDRELITH_PACKAGE_PREFIX}/share/man
    ${VANDRELITH_PACKAGE_PREFIX}/share/man/man1 ${VANDRELITH_PACKAGE_PREFIX}/share/metainfo)
foreach(dir IN LISTS icon_dirs)
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${dir} ${dir}/apps)
endforeach()

include(CPack)
