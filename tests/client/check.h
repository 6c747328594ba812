/*
 * The C clients' check: CHECK(condition, printf-style message) counts the
 * check, and reports and counts a failure with its line.
 */
#ifndef CERTPICK_CLIENT_CHECK_H
#define CERTPICK_CLIENT_CHECK_H

#include <stdio.h>

static int failures;
static int checks;

#define CHECK(cond, ...)                                 \
    do {                                                 \
        ++checks;                                        \
        if (!(cond)) {                                   \
            ++failures;                                  \
            fprintf(stderr, "FAIL line %d: ", __LINE__); \
            fprintf(stderr, __VA_ARGS__);                \
            fputc('\n', stderr);                         \
        }                                                \
    } while (0)

#endif
