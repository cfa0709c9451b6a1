# cmake --install puts the programs, the Python package (python/), man pages
# made from the programs' own help, the desktop entry and icon (app/), and the
# core library with its headers and a CMake package for find_package(Tessara).
# CPack makes a Debian package of the same: tessara_VERSION_ARCH.deb.
include(CMakePackageConfigHelpers)

install(TARGETS tessara-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

# The core for C++ users: static library, headers under include/tessara.
install(TARGETS tessara_core EXPORT TessaraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
foreach(room model io symmetry geometry similarity plot scene matching powder store)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${room} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessara
          COMPONENT development FILES_MATCHING PATTERN "*.h")
endforeach()
set(TESSARA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessara)
install(EXPORT TessaraTargets NAMESPACE Tessara:: DESTINATION ${TESSARA_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TessaraConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/TessaraConfig.cmake INSTALL_DESTINATION ${TESSARA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TessaraConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TessaraConfig.cmake ${CMAKE_BINARY_DIR}/TessaraConfigVersion.cmake
        DESTINATION ${TESSARA_CMAKE_DIR} COMPONENT development)

# Man pages from --help, written once there (Debian help2man).
find_program(TESSARA_HELP2MAN help2man)
if(TESSARA_HELP2MAN)
  set(TESSARA_MAN_PAGES "")
  # The page of `program`, with a section for each of its subcommands' --help.
  function(tessara_man_page program summary subcommands)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DOUTPUT=${page} "-DSUMMARY=${summary}"
              -DSUBCOMMANDS=${subcommands} -DHELP2MAN=${TESSARA_HELP2MAN} -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake VERBATIM)
    set(TESSARA_MAN_PAGES ${TESSARA_MAN_PAGES} ${page} PARENT_SCOPE)
  endfunction()
  tessara_man_page(tessara-cli "compare crystal structures from the command line"
                   "compare,match,expand,spacegroup,pattern,store")
  if(TARGET tessara)
    tessara_man_page(tessara "compare crystal structures, with a cluster diagram, heat map and 3D view" "")
  endif()
  add_custom_target(man_pages ALL DEPENDS ${TESSARA_MAN_PAGES})
  install(FILES ${TESSARA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
else()
  message(STATUS "help2man not found: no man pages")
endif()

set(CPACK_PACKAGE_NAME tessara)
set(CPACK_PACKAGE_VENDOR "Tessara developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compare crystal structures by fingerprints of their geometry")
set(CPACK_PACKAGE_DESCRIPTION "Tessara reads CIF, SHELX and FOX XML crystal structures, describes each by
fingerprints of its geometry, prints the dissimilarity matrix, draws the cluster diagram and
heat map, matches structures as crystals and overlays them in a 3D view. It has a desktop
program (tessara), a command-line tool (tessara-cli) and a Python package (tessara).")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessara developers <tessara@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries the programs and the module link give most dependencies;
# the Python package needs the interpreter it was built for and numpy.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TESSARA_PYTHON_VERSION)
  string(REPLACE "." ";" TESSARA_PYTHON_PARTS ${TESSARA_PYTHON_VERSION})
  list(GET TESSARA_PYTHON_PARTS 0 TESSARA_PYTHON_MAJOR)
  list(GET TESSARA_PYTHON_PARTS 1 TESSARA_PYTHON_MINOR)
  math(EXPR TESSARA_NEXT_PYTHON "${TESSARA_PYTHON_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= ${TESSARA_PYTHON_VERSION}), \
python3 (<< ${TESSARA_PYTHON_MAJOR}.${TESSARA_NEXT_PYTHON}), python3-numpy")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libavogadro-data")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "openmpi-bin, python3-ase, python3-pymatgen")
include(CPack)
