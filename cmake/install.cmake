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
  install(FILES ${PROJECT_SOURCE_DIR}/exports/certpick.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

if(TARGET certpick_inspector)
  # The installed inspector finds the installed library beside it.
  set_target_properties(certpick_inspector PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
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
