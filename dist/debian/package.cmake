# The Debian package (`make package`, scripts/package.sh): CPack's DEB
# generator on a KX9_DIST build under /usr, its dependencies computed from the
# programs by dpkg-shlibdeps.

# Debian keeps manual pages and changelogs compressed, without a time stamp.
set(kx9_gz ${CMAKE_BINARY_DIR}/gz)
set(kx9_gz_files)
foreach(f docs/man/kx9edit.1 docs/man/kx9asm.1 dist/debian/changelog)
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${kx9_gz}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kx9_gz}
    COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/${f}' > '${kx9_gz}/${name}.gz'"
    DEPENDS ${f} VERBATIM)
  list(APPEND kx9_gz_files ${kx9_gz}/${name}.gz)
endforeach()
add_custom_target(kx9_compressed_docs ALL DEPENDS ${kx9_gz_files})
install(FILES ${kx9_gz}/kx9edit.1.gz ${kx9_gz}/kx9asm.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kx9_gz}/changelog.gz dist/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kx9edit)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kx9edit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KX9EDIT developers <kx9edit@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen editor and assembler for the KX9 teaching machine")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kx9edit edits KX9 assembly sources in fixed 79-column lines in the colours
and frames of a PC text screen, assembles them with Alt-A into an object
file while a listing window shows the lines, and takes you to the faulty
line on an error. kx9asm is the same assembler on the command line.
.
Also included: vim syntax, file type and compiler files, a nano syntax
file and bash completions.")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
