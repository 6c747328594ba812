# The public header in every language mode it supports: a tiny translation
# unit compiled with warnings as errors in C89, C99, C11, C++11 and C++17,
# and, in each mode, once with a false layout assertion that must fail, so
# that the assertions are known to be live in every mode.
set(CERTPICK_HEADER_CHECK ${CMAKE_CURRENT_LIST_DIR}/header_check.c)
set(CERTPICK_HEADER_FLAGS -pedantic-errors -Wall -Wextra -Werror -fsyntax-only
                          -I${PROJECT_SOURCE_DIR}/include)
foreach(mode IN ITEMS c89 c99 c11 c++11 c++17)
  if(mode MATCHES "\\+\\+")
    set(compiler ${CMAKE_CXX_COMPILER} -x c++)
  else()
    set(compiler ${CMAKE_C_COMPILER})
  endif()
  add_test(NAME header.${mode}
           COMMAND ${compiler} -std=${mode} ${CERTPICK_HEADER_FLAGS} ${CERTPICK_HEADER_CHECK})
  add_test(NAME header.${mode}_assertion_fails
           COMMAND ${compiler} -std=${mode} ${CERTPICK_HEADER_FLAGS}
                   -DCERTPICK_CHECK_FAILING_ASSERT ${CERTPICK_HEADER_CHECK})
  # The compiler's complaint must be the assertion itself.
  set_tests_properties(header.${mode}_assertion_fails PROPERTIES
    PASS_REGULAR_EXPRESSION "a false assertion|certpick_static_assert_[0-9]+.* is negative")
endforeach()
