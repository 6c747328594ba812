# Windows (cross) test run. Every test program runs under Wine in a prefix
# inside the build folder (scripts/wine-run.sh). scripts/wine-ctest.sh keeps
# a wineserver running around ctest, so that each program starts in
# milliseconds instead of waiting for Wine's background processes.
#
# The unit and export suites run twice: in code page 1252 (the suite names
# unit and exports) and in code page 936 (unit_cp936, exports_cp936). Wine
# takes the ANSI code page from LC_ALL; the tests ask GetACP() which one they
# got and expect their results accordingly.
#
# The 64-bit build runs the same tests under 64-bit Wine, in a win64 prefix
# of its own; the build folder records which kind it needs, for
# scripts/wine-ctest.sh.

set(CERTPICK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CERTPICK_WINEARCH win64 CACHE INTERNAL "Wine prefix architecture of this build")
  find_program(CERTPICK_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(CERTPICK_WINE NAMES wine64)
else()
  set(CERTPICK_WINEARCH win32 CACHE INTERNAL "Wine prefix architecture of this build")
  find_program(CERTPICK_WINE NAMES wine)
endif()
if(NOT CERTPICK_WINE)
  message(WARNING "wine not found: the Windows tests are built but cannot run")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEARCH=${CERTPICK_WINEARCH}
    sh ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${CERTPICK_WINEPREFIX})

set(CERTPICK_CP1252_ENV "LC_ALL=en_US.UTF-8;CERTPICK_EXPECT_ACP=1252")
set(CERTPICK_CP936_ENV "LC_ALL=zh_CN.UTF-8;CERTPICK_EXPECT_ACP=936")

function(certpick_register_windows_gtest target name)
  certpick_register_gtest(${target} ${name} ENVIRONMENT ${CERTPICK_CP1252_ENV})
  if(name STREQUAL "unit" OR name STREQUAL "exports")
    certpick_register_gtest(${target} ${name}_cp936 ENVIRONMENT ${CERTPICK_CP936_ENV})
  endif()
endfunction()

# ---- C clients of the DLL ----------------------------------------------------
# dynamic_client loads certpick.dll by name and calls every export through a
# stdcall function pointer; linked_client is compiled against certpick.h and
# linked with the import library. Both are plain C.

set(CERTPICK_CLIENT_DIR ${CMAKE_CURRENT_SOURCE_DIR}/client)
if(EXISTS ${CERTPICK_CLIENT_DIR}/dynamic_client.c)
  add_executable(dynamic_client ${CERTPICK_CLIENT_DIR}/dynamic_client.c)
  target_compile_options(dynamic_client PRIVATE -Wall -Wextra -pedantic)
  target_link_options(dynamic_client PRIVATE -static)
  # It does not link the library; it needs the DLL next to it at run time.
  add_dependencies(dynamic_client certpick)
  foreach(run IN ITEMS cp1252 cp936)
    string(TOUPPER ${run} RUN)
    add_test(NAME client.dynamic_${run} COMMAND dynamic_client)
    set_tests_properties(client.dynamic_${run} PROPERTIES
      ENVIRONMENT "${CERTPICK_${RUN}_ENV}" TIMEOUT 120)
  endforeach()
endif()

if(EXISTS ${CERTPICK_CLIENT_DIR}/linked_client.c)
  add_executable(linked_client ${CERTPICK_CLIENT_DIR}/linked_client.c)
  target_compile_options(linked_client PRIVATE -Wall -Wextra -pedantic)
  target_link_libraries(linked_client PRIVATE certpick)
  target_link_options(linked_client PRIVATE -static)
  add_test(NAME client.linked COMMAND linked_client)
  set_tests_properties(client.linked PROPERTIES ENVIRONMENT "${CERTPICK_CP1252_ENV}" TIMEOUT 120)
endif()

# version_client reads the DLL's version resource back through
# GetFileVersionInfo and VerQueryValue and compares it with the header's
# version macros.
if(EXISTS ${CERTPICK_CLIENT_DIR}/version_client.c)
  add_executable(version_client ${CERTPICK_CLIENT_DIR}/version_client.c)
  target_compile_options(version_client PRIVATE -Wall -Wextra -pedantic)
  target_include_directories(version_client PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(version_client PRIVATE version)
  target_link_options(version_client PRIVATE -static)
  add_dependencies(version_client certpick)
  add_test(NAME client.version COMMAND version_client certpick.dll ${CERTPICK_ARCH_NAME})
  set_tests_properties(client.version PROPERTIES ENVIRONMENT "${CERTPICK_CP1252_ENV}" TIMEOUT 120)
endif()

# ---- The DLL's binary interface, checked on the host -------------------------
# Exactly the fourteen undecorated names are exported, each export removes its
# own arguments (stdcall; 32-bit only, x64 has one calling convention), and
# only system DLLs are imported.

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(CERTPICK_OBJDUMP64 NAMES x86_64-w64-mingw32-objdump)
  set(CERTPICK_DLL_OBJDUMP ${CERTPICK_OBJDUMP64})
  set(CERTPICK_DLL_STDCALL OFF)
else()
  find_program(CERTPICK_OBJDUMP NAMES i686-w64-mingw32-objdump objdump)
  set(CERTPICK_DLL_OBJDUMP ${CERTPICK_OBJDUMP})
  set(CERTPICK_DLL_STDCALL ON)
endif()
if(CERTPICK_DLL_OBJDUMP)
  add_test(NAME windows.dll_interface
    COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:certpick>
            -DDEF=${PROJECT_SOURCE_DIR}/exports/certpick.def
            -DOBJDUMP=${CERTPICK_DLL_OBJDUMP} -DSTDCALL=${CERTPICK_DLL_STDCALL}
            -P ${PROJECT_SOURCE_DIR}/cmake/check-dll-interface.cmake)
  set_tests_properties(windows.dll_interface PROPERTIES TIMEOUT 120)
endif()
