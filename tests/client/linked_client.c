/*
 * A Windows client of certpick.dll compiled against certpick.h and linked
 * with the import library certpick.lib: the header's stdcall declarations
 * must match what the import library names (GetCertInfo@24 and so on), or
 * this program does not link.
 */
#include <stdio.h>
#include <string.h>

#include "certpick.h"
#include "check.h"
#include "fixtures.h"


/* Calls five library functions on small fixed inputs and checks result codes, lengths and octets.
   The shared `length` carries the buffer's capacity into a call and the output size back, so it
   must be set again before each one. */
int main(void) {
    /* 0x82 announces two length octets: 0x010A is 266, plus the 4 header octets gives 270. */
    static const uint8_t header[] = {0x30, 0x82, 0x01, 0x0A};
    uint8_t out[64];
    char text[8];
    int32_t length, integer = 0, r;

    r = getcertlen(header);
    CHECK(r == 270, "getcertlen(30 82 01 0A) = %ld, want 270", (long)r);

    length = sizeof out;
    /* 0x80 has its top bit set, so a DER INTEGER needs a leading zero octet to stay positive. */
    r = encodeTVL(2, (const uint8_t *)"\x80", 1, out, &length);
    CHECK(r == 0 && length == 4 && memcmp(out, "\x02\x02\x00\x80", 4) == 0,
          "encodeTVL(2, 80): result %ld, length %ld", (long)r, (long)length);

    length = sizeof text;
    r = DerToPem((const uint8_t *)"Man", 3, text, &length);
    CHECK(r == 0 && length == 4 && memcmp(text, "TWFu", 4) == 0,
          "DerToPem(Man): result %ld, length %ld", (long)r, (long)length);

    length = sizeof out;
    r = GetCertInfo((int32_t)sizeof TINY_CERT, TINY_CERT, ITEM_VERSION, &integer, &length, out);
    CHECK(r == 0 && integer == 3, "GetCertInfo(ITEM_VERSION) = %ld, integer %ld, want 0 and 3",
          (long)r, (long)integer);

    length = sizeof out;
    r = GetCertInfo((int32_t)sizeof TINY_CERT, TINY_CERT, ITEM_ISSUER_COMMON_NAME, &integer,
                    &length, out);
    /* The length of 7 leaves out the terminating zero; comparing 8 octets checks that it was
       written too. */
    CHECK(r == 0 && length == 7 && memcmp(out, "Test CA", 8) == 0,
          "GetCertInfo(ITEM_ISSUER_COMMON_NAME): result %ld, length %ld", (long)r, (long)length);

    {
        CertInfoEntry entries[2] = {{ITEM_VERSION, 0, 0, 0, 0}, {ITEM_ISSUER_COMMON_NAME, 0, 0, 0, 0}};
        length = sizeof out;
        r = GetCertInfoList((int32_t)sizeof TINY_CERT, TINY_CERT, entries, 2, out, &length);
        /* Here the total does count the name's zero: offset 1 plus 8 octets makes 9. */
        CHECK(r == 0 && length == 9 && entries[0].integer == 3 && entries[1].offset == 1 &&
                  memcmp(out + 1, "Test CA", 8) == 0,
              "GetCertInfoList: result %ld, length %ld", (long)r, (long)length);
    }

    if (failures) return 1;
    printf("linked client: the import library and the stdcall declarations agree\n");
    return 0;
}
