# What `cmake --install` puts in the prefix, in the GNUInstallDirs layout:
#   include/certpick.h
#   lib/libcertpick.so.MAJOR.MINOR.PATCH (+ SONAME and development links)
#   bin/certpick.dll, lib/certpick.lib, lib/certpick.def       (Windows)
#   bin/certpick                   the inspector, when it is built
#   lib/cmake/certpick/            find_package(certpick CONFIG) -> certpick::certpick
#   lib/pkgconfig/certpick.pc      pkg-config --cflags --libs certpick
# Test-only targets (certpick_testing, the suites, fuzzers, benchmarks) are
# never installed.

include(CMakePackageConfigHelpers)

set(CERTPICK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/certpick)

install(TARGETS certpick EXPORT certpickTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/certpick.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # The module definition for making an import library with other tools:
  # as the build uses it on 32-bit Windows (stdcall decorations, which
  # `dlltool -k` and the linker map to the plain exported names), with the
  # plain names alone on x64, which has no decoration.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    file(READ ${PROJECT_SOURCE_DIR}/exports/certpick.def CERTPICK_DEF_TEXT)
    string(REGEX REPLACE "@[0-9]+" "" CERTPICK_DEF_TEXT "${CERTPICK_DEF_TEXT}")
    string(REGEX REPLACE "; The fourteen exports\\.[^\n]*\n(;[^\n]*\n)*"
           "; The fourteen exports of the 64-bit DLL, undecorated.\n" CERTPICK_DEF_TEXT "${CERTPICK_DEF_TEXT}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/certpick.def "${CERTPICK_DEF_TEXT}")
    set(CERTPICK_INSTALLED_DEF ${CMAKE_CURRENT_BINARY_DIR}/certpick.def)
  else()
    set(CERTPICK_INSTALLED_DEF ${PROJECT_SOURCE_DIR}/exports/certpick.def)
  endif()
  install(FILES ${CERTPICK_INSTALLED_DEF} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# Where the installed inspector looks for the library: the prefix's library
# folder, found from its own; the release archive, which keeps the two in
# one folder, sets $ORIGIN, and a system package CMAKE_SKIP_INSTALL_RPATH.
set(CERTPICK_INSPECTOR_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}" CACHE STRING
    "RUNPATH of the installed inspector")
if(TARGET certpick_inspector)
  set_target_properties(certpick_inspector PROPERTIES INSTALL_RPATH "${CERTPICK_INSPECTOR_RPATH}")
  install(TARGETS certpick_inspector RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT certpickTargets NAMESPACE certpick:: DESTINATION ${CERTPICK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/certpickConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/certpickConfig.cmake INSTALL_DESTINATION ${CERTPICK_CMAKE_DIR})
# Until version 1, a new minor version may change the interface.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(CERTPICK_COMPATIBILITY SameMinorVersion)
else()
  set(CERTPICK_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/certpickConfigVersion.cmake
  COMPATIBILITY ${CERTPICK_COMPATIBILITY})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/certpickConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/certpickConfigVersion.cmake
        DESTINATION ${CERTPICK_CMAKE_DIR})

file(RELATIVE_PATH CERTPICK_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" CERTPICK_PC_TO_PREFIX "${CERTPICK_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/certpick.pc.in ${CMAKE_CURRENT_BINARY_DIR}/certpick.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/certpick.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
