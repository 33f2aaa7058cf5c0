# What `cmake --install` puts where, and the Debian package CPack makes of it: the three
# programs with their man pages, the engine library with its headers and a CMake package
# config, the sample settings file, and the package's README and copyright.
include(CMakePackageConfigHelpers)

set_target_properties(trevik_engine PROPERTIES EXPORT_NAME engine)
install(TARGETS trevik_engine EXPORT trevikTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trevik)
# The headers trevik.h reaches, in the folders its includes name.
install(FILES trevik.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trevik)
install(FILES toolkit/toolkit.h toolkit/codepage.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trevik/toolkit)
install(FILES dbf/dbf.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trevik/dbf)
install(FILES ntx/ntx.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trevik/ntx)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/trevik)
install(EXPORT trevikTargets NAMESPACE trevik:: DESTINATION ${config_dir})
configure_package_config_file(cmake/trevikConfig.cmake.in ${PROJECT_BINARY_DIR}/trevikConfig.cmake
                              INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/trevikConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/trevikConfig.cmake ${PROJECT_BINARY_DIR}/trevikConfigVersion.cmake
        DESTINATION ${config_dir})

# The installed documents are their own: the repository's README and its sample settings
# speak of the source tree (scripts/, build/), which an installation does not have. The
# sample trevik.ini says what to set; the demo database's SQL is the repository's.
install(FILES docs/package/trevik.ini examples/demo.sql DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES docs/package/README.md docs/package/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# One Debian package; dpkg-shlibdeps names the Debian runtime packages the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trevik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copies a database table into a dBASE III .dbf file with CP866 text")
set(CPACK_PACKAGE_DESCRIPTION
    "trevik copies one table of an SQLite database or an ODBC data source into a dBASE III\n"
    "table file whose text is in the DOS Cyrillic code page, for DOS-era programs: a window\n"
    "(trevik), a console program (trevik-export), a tool to look into .dbf and .ntx files\n"
    "(trevik-dbf), and the table and index engines as a static library.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "trevik developers <trevik@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
