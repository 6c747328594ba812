/*
 * Compiled in every language mode the public header supports (C89, C99,
 * C11, C++11, C++17) with warnings as errors: certpick.h must stand alone
 * and its layout assertions must hold. With CERTPICK_CHECK_FAILING_ASSERT
 * defined the file must NOT compile: the assertion of this mode can fail.
 */
#include "certpick.h"

#ifdef CERTPICK_CHECK_FAILING_ASSERT
CERTPICK_STATIC_ASSERT(sizeof(RequestEntry) == 13, "a false assertion");
#endif

int certpick_header_check(void);

int certpick_header_check(void) {
    RequestRecord record;
    RequestEntry list[REQUEST_LIST_MIN_ENTRIES];
    list[0].item = ITEM_SUBJECT_COMMON_NAME;
    record.publicKeyLength = CERTPICK_VERSION_MAJOR + CERTPICK_MODULUS_SIZE + CERTPICK_ALGORITHM_SIZE;
    return list[0].item + record.publicKeyLength + (int)sizeof record.organizationalUnits;
}
