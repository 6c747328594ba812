/*
 * A client of the installed library: reads a DER certificate and prints its
 * subject's common name and serial number, through the public header alone.
 *
 *   consumer CERT.der
 */
#include <stdio.h>

#include "certpick.h"

/* Exits with 2 when the argument is missing or the file does not open, 1 when the data or a query
   is refused, and 0 once both lines are printed. */
int main(int argc, char **argv) {
    static uint8_t cert[65536];
    uint8_t text[256];
    int32_t length, integer = 0, r;
    size_t n;
    FILE *f;

    if (argc != 2 || (f = fopen(argv[1], "rb")) == NULL) {
        fprintf(stderr, "usage: consumer CERT.der\n");
        return 2;
    }
    n = fread(cert, 1, sizeof cert, f);
    fclose(f);
    /* getcertlen is given no size, so its answer is compared with what was read: a cut-off file or
       octets behind the element end here. */
    if (n == 0 || getcertlen(cert) != (int32_t)n) {
        fprintf(stderr, "consumer: %s is not one DER element\n", argv[1]);
        return 1;
    }

    /* Capacity going in, octets written coming out. */
    length = sizeof text;
    r = GetCertInfo((int32_t)n, cert, ITEM_SUBJECT_COMMON_NAME, &integer, &length, text);
    if (r != CERTPICK_OK) {
        fprintf(stderr, "consumer: GetCertInfo(ITEM_SUBJECT_COMMON_NAME) = %ld\n", (long)r);
        return 1;
    }
    printf("certpick %d.%d.%d: subject commonName %.*s\n", CERTPICK_VERSION_MAJOR,
           CERTPICK_VERSION_MINOR, CERTPICK_VERSION_PATCH, (int)length, (const char *)text);

    /* The first query left the length of the common name here, so the full capacity is set again. */
    length = sizeof text;
    r = GetCertInfo((int32_t)n, cert,
                    ITEM_SERIAL_NUMBER | (SERIAL_FORM_HEX_UPPER << SELECTOR_SERIAL_FORM_SHIFT), &integer,
                    &length, text);
    if (r != CERTPICK_OK) {
        fprintf(stderr, "consumer: GetCertInfo(ITEM_SERIAL_NUMBER) = %ld\n", (long)r);
        return 1;
    }
    printf("serial number %.*s\n", (int)length, (const char *)text);
    return 0;
}
