/*
 * A Windows client of certpick.dll as a C program would write it without the
 * header: load the DLL by name, look up each of the fourteen exports by its
 * undecorated name and call it through a stdcall function pointer. Every
 * expected result below is fixed by the exports' contracts; the program
 * reports each mismatch and exits with 1 if there was any.
 *
 * CERTPICK_EXPECT_ACP, when set, is the ANSI code page this run must have
 * (the test run sets 1252 or 936); text results in the ANSI code page are
 * expected as WideCharToMultiByte(CP_ACP) gives them.
 */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "check.h"
#include "fixtures.h"

/* ---- The exports, as a client declares them ------------------------------ */

typedef struct RequestRecordView {
    /* The DLL fills the record by position, so the order and sizes of the members are part of the
       interface. The arrays are multiples of four octets, so no padding falls between members:
       publicKeyLength lies at 1024, dnsNames at 3080, and the record is 10248 octets long. */
    uint8_t publicKey[1024];
    /* The key is binary and may hold zero octets, so its end is known from this count and not from
       a terminating zero. */
    int32_t publicKeyLength;
    uint8_t country[256];
    uint8_t organization[256];
    uint8_t organizationalUnit[256];
    uint8_t stateOrProvince[256];
    uint8_t commonName[256];
    uint8_t locality[256];
    uint8_t emailAddress[256];
    uint8_t otherNameValue[256];
    /* Counts the octets of otherNameValue, which is compared as binary data; the text fields
       around it end at their zero instead. */
    int32_t otherNameValueLength;
    /* Several names share this one field, joined with semicolons, as in "a.example;b.example". */
    uint8_t dnsNames[4096];
    uint8_t ipAddress[256];
    uint8_t uri[256];
    /* One unit per row in request order. Row 0 repeats organizationalUnit, and rows beyond the
       last unit stay zero. */
    uint8_t organizationalUnits[10][256];
} RequestRecordView;

/* One value of a request: its item number and where its octets lie in the pool passed beside the
   list. The list carries no count, so a reader stops at the entry whose item is 0. */
typedef struct RequestEntryView {
    int32_t item;
    int32_t offset;
    int32_t length;
} RequestEntryView;

/* WINAPI is stdcall on 32-bit Windows, where the called function removes its own arguments. A
   wrong number of parameters in one of these types would therefore unbalance the caller's stack,
   and the compiler cannot notice it because the pointer is cast. */
typedef int32_t(WINAPI *GetCertInfoFn)(int32_t, const uint8_t *, uint32_t, int32_t *, int32_t *,
                                       uint8_t *);
/* The caller sets selector; the export answers in the other four. offset and length locate the
   value in the pool shared by the list, and result is the code for this entry alone. */
typedef struct CertInfoEntryView {
    int32_t selector, result, integer, offset, length;
} CertInfoEntryView;
/* The last parameter carries the pool's capacity in and the total octets needed out, which is what
   makes a size query with a null pool possible. */
typedef int32_t(WINAPI *GetCertInfoListFn)(int32_t, const uint8_t *, CertInfoEntryView *, int32_t,
                                           uint8_t *, int32_t *);
/* No capacities are passed: the three lengths are outputs only, so the caller must bring buffers
   large enough for whatever the certificate holds. */
typedef int32_t(WINAPI *CerExpandFn)(const uint8_t *, uint8_t *, int32_t *, uint8_t *, int32_t *,
                                     uint8_t *, int32_t *);
typedef int32_t(WINAPI *GetcertlenFn)(const uint8_t *);
typedef int32_t(WINAPI *GetTVLFn)(const uint8_t *, uint8_t *, int32_t *, int32_t *);
typedef int32_t(WINAPI *EncodeTVLFn)(int32_t, const uint8_t *, int32_t, uint8_t *, int32_t *);
typedef int32_t(WINAPI *DerToPemFn)(const uint8_t *, int32_t, char *, int32_t *);
typedef int32_t(WINAPI *PemToDerFn)(const char *, int32_t, uint8_t *, int32_t *);
/* The PEMBlock pair takes the destination and its length first and the source last, the reverse of
   DerToPem and PemToDer. The two char and octet pointers are easily swapped when a call is copied
   from one pair to the other. */
typedef int32_t(WINAPI *EncodePEMBlockFn)(char *, int32_t *, const uint8_t *, int32_t);
typedef int32_t(WINAPI *DecodePEMBlockFn)(uint8_t *, int32_t *, const char *, int32_t);
typedef int32_t(WINAPI *GetUsrPubKeyFn)(const uint8_t *, uint8_t *, int32_t *);
/* Here each length pointer comes before its buffer, while CerExpand takes the buffer first.
   verifyAt hides this difference from the tests. */
typedef int32_t(WINAPI *GetPreCertVerifiedFn)(int32_t, const uint8_t *, const uint8_t *, int32_t *,
                                              uint8_t *, int32_t *, uint8_t *, int32_t *,
                                              uint8_t *);
typedef int32_t(WINAPI *DecodeRequestFn)(const char *, int32_t, RequestRecordView *);
/* The pool capacity is read through a const pointer, so unlike the other lengths it does not come
   back changed. The list has no capacity parameter at all. */
typedef int32_t(WINAPI *DecodeRequestListFn)(const char *, int32_t, RequestEntryView *, uint8_t *,
                                             const int32_t *);

/* These pointers are null until loadExports has run, so no test may be called before it. */
static GetCertInfoFn pGetCertInfo;
static GetCertInfoListFn pGetCertInfoList;
static CerExpandFn pCerExpand;
static GetcertlenFn pgetcertlen;
static GetTVLFn pgetTVL;
static EncodeTVLFn pencodeTVL;
static DerToPemFn pDerToPem;
static PemToDerFn pPemToDer;
static EncodePEMBlockFn pEncodePEMBlock;
static DecodePEMBlockFn pDecodePEMBlock;
static GetUsrPubKeyFn pGetUsrPubKey;
static GetPreCertVerifiedFn pGetPreCertVerified;
static DecodeRequestFn pRC_decodep10pemtxt;
static DecodeRequestListFn pRC_decodep10pemtxtA;

/* ---- Checking ------------------------------------------------------------- */


static void printHex(FILE *f, const uint8_t *p, int32_t n) {
    /* Prints at most 64 octets, followed by dots when there are more. A negative length, such as
       the -7 the tests preset, is printed as a number, since there are no octets to show for it. */
    int32_t i;
    if (n < 0) {
        fprintf(f, "(length %ld)", (long)n);
        return;
    }
    for (i = 0; i < n && i < 64; ++i) fprintf(f, "%02X", p[i]);
    if (n > 64) fprintf(f, "...");
}

/* got/gotLength must equal want/wantLength. */
static void expectBytes(int line, const char *what, const uint8_t *got, int32_t gotLength,
                        const void *want, int32_t wantLength) {
    /* Counts itself as one check, as CHECK does, but takes the line as a parameter so that a
       failure names the calling test. */
    ++checks;
    /* The lengths are compared first, so memcmp never reads wantLength octets from a result
       reported shorter. An expected length of 0 skips memcmp, and the contents of got do not
       matter then. */
    if (gotLength != wantLength || (wantLength > 0 && memcmp(got, want, (size_t)wantLength) != 0)) {
        ++failures;
        fprintf(stderr, "FAIL line %d: %s: got ", line, what);
        printHex(stderr, got, gotLength);
        fprintf(stderr, " (%ld octets), want ", (long)gotLength);
        printHex(stderr, (const uint8_t *)want, wantLength);
        fprintf(stderr, " (%ld octets)\n", (long)wantLength);
    }
}
/* A macro because __LINE__ must expand where the test stands; inside the function it would name
   the same line for every failure. */
#define EXPECT_BYTES(what, got, gotLength, want, wantLength) \
    expectBytes(__LINE__, what, got, gotLength, want, wantLength)

/* True for n of 0, so a result that fills its buffer exactly passes the test for the zero octets
   after it. */
static int allEqual(const uint8_t *p, size_t n, uint8_t value) {
    size_t i;
    for (i = 0; i < n; ++i)
        if (p[i] != value) return 0;
    return 1;
}

/* The text the ANSI code page gives for UTF-16 text, as the library's
 * conversions produce it (flags 0, no default character). */
static int32_t ansiOf(const WCHAR *text, int units, uint8_t *out, int capacity) {
    /* The unit count is explicit, so the result has no terminating zero and the returned length
       does not include one. A failed conversion returns 0. */
    return WideCharToMultiByte(CP_ACP, 0, text, units, (char *)out, capacity, NULL, NULL);
}

/* ---- Loading -------------------------------------------------------------- */

/* Any function pointer type converts to and from void (*)(void) without a
 * warning; FARPROC's own type differs between 32 and 64 bits. */
typedef void (*AnyFunction)(void);

/* Ends the program when a name is missing, so a pointer it returns is never null and the tests
   need not check it. */
static AnyFunction need(HMODULE dll, const char *name) {
    AnyFunction p = (AnyFunction)GetProcAddress(dll, name);
    if (!p) {
        fprintf(stderr, "FAIL: certpick.dll does not export %s\n", name);
        exit(1);
    }
    return p;
}

static void loadExports(void) {
    /* A stdcall decoration ends in the size of the arguments on a 32-bit system: six of four
       octets give GetCertInfo@24, four give getTVL@16, five give RC_decodep10pemtxtA@20. */
    static const char *const decorated[] = {
        "GetCertInfo@24", "_GetCertInfo@24", "getTVL@16", "RC_decodep10pemtxtA@20",
    };
    size_t i;
    /* The handle is not kept, and the DLL is not freed: the function pointers stored below must
       stay valid until the program ends. */
    HMODULE dll = LoadLibraryA("certpick.dll");
    if (!dll) {
        fprintf(stderr, "FAIL: LoadLibrary(certpick.dll) failed, error %lu\n",
                (unsigned long)GetLastError());
        exit(1);
    }
    /* Casting between function pointer types goes through AnyFunction. */
    pGetCertInfo = (GetCertInfoFn)need(dll, "GetCertInfo");
    pGetCertInfoList = (GetCertInfoListFn)need(dll, "GetCertInfoList");
    pCerExpand = (CerExpandFn)need(dll, "CerExpand");
    pgetcertlen = (GetcertlenFn)need(dll, "getcertlen");
    pgetTVL = (GetTVLFn)need(dll, "getTVL");
    pencodeTVL = (EncodeTVLFn)need(dll, "encodeTVL");
    pDerToPem = (DerToPemFn)need(dll, "DerToPem");
    pPemToDer = (PemToDerFn)need(dll, "PemToDer");
    pEncodePEMBlock = (EncodePEMBlockFn)need(dll, "EncodePEMBlock");
    pDecodePEMBlock = (DecodePEMBlockFn)need(dll, "DecodePEMBlock");
    pGetUsrPubKey = (GetUsrPubKeyFn)need(dll, "GetUsrPubKey");
    pGetPreCertVerified = (GetPreCertVerifiedFn)need(dll, "GetPreCertVerified");
    pRC_decodep10pemtxt = (DecodeRequestFn)need(dll, "RC_decodep10pemtxt");
    pRC_decodep10pemtxtA = (DecodeRequestListFn)need(dll, "RC_decodep10pemtxtA");
    /* Only the plain names are exported, never their decorated forms. */
    for (i = 0; i < sizeof decorated / sizeof decorated[0]; ++i)
        CHECK(GetProcAddress(dll, decorated[i]) == NULL, "decorated name %s is exported",
              decorated[i]);
}

/* ---- DER elements ------------------------------------------------------------ */

static void testGetcertlen(void) {
    /* 82 announces two length octets: 010A is 266, plus a header of 4 octets gives 270. */
    static const uint8_t e270[] = {0x30, 0x82, 0x01, 0x0A};
    /* 81 announces one length octet: 80 is 128, plus a header of 3 gives 131. */
    static const uint8_t e131[] = {0x30, 0x81, 0x80};
    static const uint8_t e7[] = {0x30, 0x05};
    /* 83 is expected to be read as a plain length and not as an announcement of three octets: 131
       plus a header of 2 gives 133. The array ends after these two octets, so nothing further may
       be read. */
    static const uint8_t e133[] = {0x30, 0x83};
    /* 84 announces four length octets: 00010000 is 65536, plus a header of 6 gives 65542. */
    static const uint8_t e65542[] = {0x30, 0x84, 0x00, 0x01, 0x00, 0x00};
    int32_t n;
    n = pgetcertlen(e270);
    CHECK(n == 270, "getcertlen(30 82 01 0A) = %ld, want 270", (long)n);
    n = pgetcertlen(e131);
    CHECK(n == 131, "getcertlen(30 81 80) = %ld, want 131", (long)n);
    n = pgetcertlen(e7);
    CHECK(n == 7, "getcertlen(30 05) = %ld, want 7", (long)n);
    n = pgetcertlen(e133);
    CHECK(n == 133, "getcertlen(30 83) = %ld, want 133", (long)n);
    n = pgetcertlen(e65542);
    CHECK(n == 65542, "getcertlen(30 84 00 01 00 00) = %ld, want 65542", (long)n);
    n = pgetcertlen(TINY_CERT);
    CHECK(n == (int32_t)sizeof TINY_CERT, "getcertlen(certificate) = %ld, want %lu", (long)n,
          (unsigned long)sizeof TINY_CERT);
}

static void testGetTVL(void) {
    /* The elements differ in how the reported length relates to the size: length counts the value
       handed out, size the whole element with its header. */
    static const uint8_t intZero[] = {0x02, 0x00};
    /* The leading zero only keeps the number positive and is dropped from the value: length 1,
       although the element takes 4 octets. */
    static const uint8_t intSign[] = {0x02, 0x02, 0x00, 0x80};
    /* Gives the same value octet, 80, as the element above. Only the size, 3 against 4, tells the
       two apart, so a caller cannot learn the sign from the value. */
    static const uint8_t intNegative[] = {0x02, 0x01, 0x80};
    /* The first octet of a BIT STRING counts its unused bits. When it is 0 it is dropped, leaving
       AB CD. */
    static const uint8_t bits[] = {0x03, 0x03, 0x00, 0xAB, 0xCD};
    /* With 7 unused bits the count cannot be dropped without losing information, so it stays in
       front of the value: 07 80. */
    static const uint8_t bitsUnused[] = {0x03, 0x02, 0x07, 0x80};
    uint8_t value[16];
    int32_t length, size, r;

    /* The EE filling shows whether an empty value leaves the destination alone, and the -7 in both
       lengths shows that the export really sets them. */
    memset(value, 0xEE, sizeof value);
    length = size = -7;
    r = pgetTVL(intZero, value, &length, &size);
    CHECK(r == 0 && length == 0 && size == 2 && value[0] == 0xEE,
          "getTVL(02 00): result %ld, length %ld, size %ld", (long)r, (long)length, (long)size);

    r = pgetTVL(intSign, value, &length, &size);
    CHECK(r == 0 && size == 4, "getTVL(02 02 00 80): result %ld, size %ld", (long)r, (long)size);
    EXPECT_BYTES("getTVL(02 02 00 80) value", value, length, "\x80", 1);

    r = pgetTVL(intNegative, value, &length, &size);
    CHECK(r == 0 && size == 3, "getTVL(02 01 80): result %ld, size %ld", (long)r, (long)size);
    EXPECT_BYTES("getTVL(02 01 80) value", value, length, "\x80", 1);

    r = pgetTVL(bits, value, &length, &size);
    CHECK(r == 0 && size == 5, "getTVL(03 03 00 AB CD): result %ld, size %ld", (long)r, (long)size);
    EXPECT_BYTES("getTVL(03 03 00 AB CD) value", value, length, "\xAB\xCD", 2);

    r = pgetTVL(bitsUnused, value, &length, &size);
    CHECK(r == 0 && size == 4, "getTVL(03 02 07 80): result %ld, size %ld", (long)r, (long)size);
    EXPECT_BYTES("getTVL(03 02 07 80) value", value, length, "\x07\x80", 2);

    /* Without a destination only the lengths are reported. */
    length = size = -7;
    /* The certificate's header is four octets long, hence a value length of its size less 4. A
       caller can use this form to learn how large a buffer the value needs. */
    r = pgetTVL(TINY_CERT, NULL, &length, &size);
    CHECK(r == 0 && length == (int32_t)sizeof TINY_CERT - 4 && size == (int32_t)sizeof TINY_CERT,
          "getTVL(certificate, null): result %ld, length %ld, size %ld", (long)r, (long)length,
          (long)size);
}

/* encodeTVL adds back what getTVL takes off: the zero before a high bit in an INTEGER and the
   unused-bits octet of a BIT STRING. The length is the capacity on entry and the encoded size on
   success, so it must be set again before each call. */
static void testEncodeTVL(void) {
    uint8_t out[16];
    int32_t length, r;

    length = sizeof out;
    /* 80 has its high bit set and would read as negative, so a zero octet goes in front and the
       element grows to 4 octets. */
    r = pencodeTVL(2, (const uint8_t *)"\x80", 1, out, &length);
    CHECK(r == 0, "encodeTVL(2, 80) = %ld", (long)r);
    EXPECT_BYTES("encodeTVL(2, 80)", out, length, "\x02\x02\x00\x80", 4);

    length = sizeof out;
    /* 7F has its high bit clear and needs no zero in front: 3 octets. */
    r = pencodeTVL(2, (const uint8_t *)"\x7F", 1, out, &length);
    CHECK(r == 0, "encodeTVL(2, 7F) = %ld", (long)r);
    EXPECT_BYTES("encodeTVL(2, 7F)", out, length, "\x02\x01\x7F", 3);

    length = sizeof out;
    /* The value is taken as whole octets, so the added count of unused bits is 0. */
    r = pencodeTVL(3, (const uint8_t *)"\xAB", 1, out, &length);
    CHECK(r == 0, "encodeTVL(3, AB) = %ld", (long)r);
    EXPECT_BYTES("encodeTVL(3, AB)", out, length, "\x03\x02\x00\xAB", 4);

    /* An empty value is written as tag, 00 when two octets fit; with a
     * capacity of 1: 2, nothing written, the length keeps its value. */
    length = 2;
    r = pencodeTVL(5, NULL, 0, out, &length);
    CHECK(r == 0, "encodeTVL(5, null) = %ld", (long)r);
    EXPECT_BYTES("encodeTVL(5, null)", out, length, "\x05\x00", 2);
    memset(out, 0xEE, sizeof out);
    length = 1;
    r = pencodeTVL(5, NULL, 0, out, &length);
    CHECK(r == 2 && length == 1 && allEqual(out, sizeof out, 0xEE),
          "encodeTVL(5, null) with capacity 1 = %ld, length %ld", (long)r, (long)length);

    /* A null output or length output: 5, nothing written. */
    length = sizeof out;
    r = pencodeTVL(5, NULL, 0, NULL, &length);
    CHECK(r == 5 && length == (int32_t)sizeof out, "encodeTVL to a null output = %ld", (long)r);
    r = pgetcertlen(NULL);
    CHECK(r == 0, "getcertlen(null) = %ld", (long)r);

    /* One octet short: 2, nothing written, the length keeps its value. */
    memset(out, 0xEE, sizeof out);
    /* One value octet needs four here, 02 02 00 80, because the added zero counts against the
       capacity too. */
    length = 3;
    r = pencodeTVL(2, (const uint8_t *)"\x80", 1, out, &length);
    CHECK(r == 2 && length == 3 && allEqual(out, sizeof out, 0xEE),
          "encodeTVL into 3 octets: result %ld, length %ld", (long)r, (long)length);

    /* The capacity exactly equal to the encoding fits. */
    length = 4;
    r = pencodeTVL(2, (const uint8_t *)"\x80", 1, out, &length);
    CHECK(r == 0 && length == 4, "encodeTVL into 4 octets: result %ld, length %ld", (long)r,
          (long)length);
}

/* ---- Base64 ------------------------------------------------------------------- */

static void testBase64(void) {
    char text[32];
    uint8_t octets[32];
    int32_t length, r;

    /* Exactly the four characters of "TWFu": the capacity has no room for a terminating zero, so
       success shows that none is required. */
    length = 4;
    r = pDerToPem((const uint8_t *)"Man", 3, text, &length);
    CHECK(r == 0, "DerToPem(Man) = %ld", (long)r);
    EXPECT_BYTES("DerToPem(Man)", (const uint8_t *)text, length, "TWFu", 4);

    length = 4;
    r = pDerToPem((const uint8_t *)"M", 1, text, &length);
    CHECK(r == 0, "DerToPem(M) = %ld", (long)r);
    EXPECT_BYTES("DerToPem(M)", (const uint8_t *)text, length, "TQ==", 4);

    length = 4;
    r = pEncodePEMBlock(text, &length, (const uint8_t *)"Ma", 2);
    CHECK(r == 0, "EncodePEMBlock(Ma) = %ld", (long)r);
    EXPECT_BYTES("EncodePEMBlock(Ma)", (const uint8_t *)text, length, "TWE=", 4);

    /* Four octets make two groups, the second one padded, so 8 characters are needed and 7 must be
       refused. */
    length = 7;
    r = pDerToPem((const uint8_t *)"Mann", 4, text, &length);
    CHECK(r == 2 && length == 7, "DerToPem of 4 octets into 7: result %ld, length %ld", (long)r,
          (long)length);

    /* Any value but 0 would do here: it lets the check see that the export writes the length even
       when there is nothing to encode. */
    length = 0x5A;
    r = pDerToPem((const uint8_t *)"", 0, text, &length);
    CHECK(r == 0 && length == 0, "DerToPem of nothing: result %ld, length %ld", (long)r,
          (long)length);

    length = 3;
    r = pPemToDer("TWFu", 4, octets, &length);
    CHECK(r == 0, "PemToDer(TWFu) = %ld", (long)r);
    EXPECT_BYTES("PemToDer(TWFu)", octets, length, "Man", 3);

    length = 3;
    r = pDecodePEMBlock(octets, &length, "TWE=", 4);
    CHECK(r == 0, "DecodePEMBlock(TWE=) = %ld", (long)r);
    EXPECT_BYTES("DecodePEMBlock(TWE=)", octets, length, "Ma", 2);

    length = 3;
    /* The first padding character ends the data: TQ gives "M", and the A after it neither adds an
       octet nor causes an error. */
    r = pPemToDer("TQ=A", 4, octets, &length);
    CHECK(r == 0, "PemToDer(TQ=A) = %ld", (long)r);
    EXPECT_BYTES("PemToDer(TQ=A)", octets, length, "M", 1);

    /* Padding is not subtracted from the required capacity. */
    length = 5;
    /* Two groups of four ask for 6 octets of room, although the text decodes to the 5 octets of
       "ManMa". A caller must therefore size the buffer by the characters and not by the result. */
    r = pPemToDer("TWFuTWE=", 8, octets, &length);
    CHECK(r == 2 && length == 5, "PemToDer(TWFuTWE=) into 5: result %ld, length %ld", (long)r,
          (long)length);

    length = sizeof octets;
    /* A space is not skipped but reported as 12, and the length still holds the capacity
       afterwards. */
    r = pPemToDer("TW u", 4, octets, &length);
    CHECK(r == 12 && length == (int32_t)sizeof octets, "PemToDer(TW u): result %ld, length %ld",
          (long)r, (long)length);

    length = sizeof octets;
    /* The text has 12 characters with the line break, a multiple of four, so the refusal comes
       from the break itself and not from the length. Callers have to remove line breaks first. */
    r = pDecodePEMBlock(octets, &length, "TWFu\nTWFTWFu", 12);
    CHECK(r == 12, "DecodePEMBlock with a line break: result %ld", (long)r);
}

/* ---- Certificate envelope ----------------------------------------------------- */

static void testCerExpand(void) {
    /* The body is a part of the certificate, so a buffer larger than the whole certificate holds
       it. It must be ample, because CerExpand is not told its capacity. */
    static uint8_t body[sizeof TINY_CERT + 32];
    uint8_t algorithm[255], signature[64], bad[sizeof TINY_CERT];
    int32_t bodyLength, algorithmLength, signatureLength, r;

    /* The lengths are deliberately not preset for this call, since CerExpand reads no capacity
       from them. */
    r = pCerExpand(TINY_CERT, body, &bodyLength, algorithm, &algorithmLength, signature,
                   &signatureLength);
    CHECK(r == 0, "CerExpand = %ld", (long)r);
    EXPECT_BYTES("CerExpand body", body, bodyLength, TINY_CERT + TINY_CERT_BODY_OFFSET,
                 TINY_CERT_BODY_LENGTH);
    EXPECT_BYTES("CerExpand algorithm", algorithm, algorithmLength, SHA1_WITH_RSA_OID, 9);
    EXPECT_BYTES("CerExpand signature", signature, signatureLength, TINY_SIGNATURE, 4);

    /* Not a SEQUENCE: 11, nothing written. */
    memcpy(bad, TINY_CERT, sizeof bad);
    /* 31 is the tag of a SET. Only the outermost tag changes, so everything inside is still well
       formed and the envelope alone can cause the error. */
    bad[0] = 0x31;
    memset(body, 0xEE, sizeof body);
    /* -7 is no possible length, so finding it again afterwards proves that the export left the
       outputs alone. */
    bodyLength = algorithmLength = signatureLength = -7;
    r = pCerExpand(bad, body, &bodyLength, algorithm, &algorithmLength, signature,
                   &signatureLength);
    CHECK(r == 11 && bodyLength == -7 && algorithmLength == -7 && signatureLength == -7 &&
              allEqual(body, sizeof body, 0xEE),
          "CerExpand of a SET: result %ld, lengths %ld %ld %ld", (long)r, (long)bodyLength,
          (long)algorithmLength, (long)signatureLength);
}

/* ---- Certificate query -------------------------------------------------------- */

#define QUERY_BUFFER 256
/* Shared by the queries and overwritten by each one, so a result has to be checked before the next
   query is made. A capacity passed to query must not exceed QUERY_BUFFER. */
static uint8_t queryBuffer[QUERY_BUFFER];

/* GetCertInfo on the tiny certificate with a buffer of the given capacity;
 * the buffer is filled with EE first so that writes beyond it show. */
static int32_t query(uint32_t selector, int32_t capacity, int32_t *integer, int32_t *length) {
    memset(queryBuffer, 0xEE, sizeof queryBuffer);
    *length = capacity;
    return pGetCertInfo((int32_t)sizeof TINY_CERT, TINY_CERT, selector, integer, length,
                        queryBuffer);
}

/* A query that must succeed with the given octets, the given integer, zero
 * octets after the result up to the capacity and nothing beyond it. */
static void expectItem(int line, uint32_t selector, int32_t capacity, const void *want,
                       int32_t wantLength, int32_t wantInteger) {
    /* Large enough for the longest text: eight hex digits and an eleven-character number make it
       39 characters. */
    char what[64];
    /* 12345 is the mark for an integer that is not set: items that report no integer are expected
       to leave it, and the tables below then ask for 12345. */
    int32_t integer = 12345, length, r;
    r = query(selector, capacity, &integer, &length);
    sprintf(what, "GetCertInfo(0x%lX) cap %ld", (unsigned long)selector, (long)capacity);
    ++checks;
    /* Returns on failure, because length and buffer would then say nothing and would only add
       misleading messages. */
    if (r != 0 || integer != wantInteger) {
        ++failures;
        fprintf(stderr, "FAIL line %d: %s: result %ld, integer %ld (want 0, %ld)\n", line, what,
                (long)r, (long)integer, (long)wantInteger);
        return;
    }
    expectBytes(line, what, queryBuffer, length, want, wantLength);
    /* Only a length inside the capacity may enter the subtraction below; a larger one would become
       a huge size_t and send allEqual far past the buffer. Such a length has already failed in
       expectBytes. */
    if (length >= 0 && length <= capacity) {
        ++checks;
        /* Two regions are checked: from the end of the value to the capacity the export must have
           written zeros, and from the capacity to the end of the buffer the EE filling must be
           intact. */
        if (!allEqual(queryBuffer + length, (size_t)(capacity - length), 0) ||
            !allEqual(queryBuffer + capacity, (size_t)(QUERY_BUFFER - capacity), 0xEE)) {
            ++failures;
            fprintf(stderr, "FAIL line %d: %s: buffer not zero after the result or written "
                            "beyond its capacity\n", line, what);
        }
    }
}
#define EXPECT_ITEM(selector, capacity, want, wantLength, wantInteger) \
    expectItem(__LINE__, selector, capacity, want, wantLength, wantInteger)

/* The form sits in the top octet of the selector, above the item number: item 1 in form 2 is
   0x02000001. */
#define SERIAL_FORM(f) ((uint32_t)(f) << 24)
/* A single bit above the item numbers used here, the largest being 221 (0xDD): item 27 in UTF-8 is
   0x41B. */
#define UTF8 0x400u

static void testGetCertInfo(void) {
    /* U+4E2D exists in code page 936 but not in 1252, so the expected octets depend on the machine
       and are computed with ansiOf instead of being written out. */
    static const WCHAR commonName[] = {'c', 'a', 'f', 0x00E9, ' ', 0x4E2D};
    static const WCHAR organization[] = {'A', 'B', 0x00E9};
    static const uint8_t zeros[20] = {0};
    uint8_t ansiCommonName[32], ansiOrganization[32], bad[sizeof TINY_CERT];
    int32_t nCommonName, nOrganization, integer, length, r;

    /* Computed items. */
    EXPECT_ITEM(0, 64, "", 0, 3);                                   /* version 3 */
    /* The integer carries the same serial number as the text, 0x0102AB or 66219, whatever form the
       text is asked in. */
    EXPECT_ITEM(1, 64, "0102ab", 6, 0x0102AB);                      /* serial, lower hex */
    EXPECT_ITEM(1 | SERIAL_FORM(2), 64, "0102AB", 6, 0x0102AB);     /* upper hex */
    EXPECT_ITEM(1 | SERIAL_FORM(1), 64, "\x01\x02\xAB", 3, 0x0102AB); /* raw */
    /* The algorithm's name comes back as text and its number, 4, in the integer. Item 3 gives the
       same text but no number. */
    EXPECT_ITEM(2, 64, "COID__sha1WithRSAEncryption", 27, 4);
    EXPECT_ITEM(3, 64, "COID__sha1WithRSAEncryption", 27, 12345);   /* integer untouched */
    EXPECT_ITEM(21, 64, "20240101000000", 14, 12345);
    EXPECT_ITEM(22, 64, "20341231235959", 14, 12345);
    /* The key is binary and its length of 14 appears twice, in the length and in the integer. */
    EXPECT_ITEM(39, 64, TINY_PUBLIC_KEY, 14, 14);
    EXPECT_ITEM(40, 64, TINY_PUBLIC_KEY, 14, 14);
    EXPECT_ITEM(41, 64, "", 0, 12345);                              /* no unique ids */
    EXPECT_ITEM(42, 64, "", 0, 12345);
    /* Without the extensions their summary keeps its initial values. */
    EXPECT_ITEM(44, 64, "", 0, -1);                                 /* no keyUsage */
    EXPECT_ITEM(73, 64, "", 0, -1);
    EXPECT_ITEM(80, 64, "", 0, 0);                                  /* no basicConstraints */
    EXPECT_ITEM(86, 64, "", 0, 0);
    EXPECT_ITEM(76, 64, zeros, 20, 12345);     /* no subjectKeyIdentifier: 20 zero octets */
    EXPECT_ITEM(76, 20, "", 0, 12345);         /* ... which exactly fill 20: length 0 */

    /* Name items copied as stored. */
    EXPECT_ITEM(5, 64, "DE", 2, 0);
    EXPECT_ITEM(6, 64, "Org", 3, 0);
    EXPECT_ITEM(7, 64, "Dev||Ops", 8, 0);
    /* Item 7 joins all units with "||", 3 + 2 + 3 = 8 characters, while items 220 and 221 below
       return the subject's units one at a time. */
    EXPECT_ITEM(9, 64, "Test CA", 7, 0);
    EXPECT_ITEM(23, 64, "CN", 2, 0);
    EXPECT_ITEM(25, 64, "Dev", 3, 0);
    EXPECT_ITEM(220, 64, "Dev", 3, 0);
    EXPECT_ITEM(221, 64, "Ops", 3, 0);
    EXPECT_ITEM(33, 64, "a@b.example", 11, 0);
    EXPECT_ITEM(43, 64, "a@b.example", 11, 0); /* the emailAddress stands in */
    EXPECT_ITEM(4, 100, "", 0, 0);             /* no producer: empty, all zero */

    /* A value fits only with room for its terminating zero. */
    r = query(9, 7, &integer, &length);
    /* "Test CA" has 7 characters and needs 8 octets with its zero. The capacity left in length
       shows that a refusal does not report the size needed. */
    CHECK(r == 2 && length == 7, "GetCertInfo(9) cap 7: result %ld, length %ld", (long)r,
          (long)length);
    EXPECT_ITEM(9, 8, "Test CA", 7, 0);

    /* Converted text: UTF8String and BMPString in the ANSI code page, or
     * as UTF-8 with SELECTOR_UTF8. */
    nCommonName = ansiOf(commonName, 6, ansiCommonName, sizeof ansiCommonName);
    nOrganization = ansiOf(organization, 3, ansiOrganization, sizeof ansiOrganization);
    /* Without this a failed conversion, giving 0, would turn the expectations below into empty
       texts and hide the real cause. */
    CHECK(nCommonName > 0 && nOrganization > 0, "WideCharToMultiByte failed");
    EXPECT_ITEM(27, 64, ansiCommonName, nCommonName, 0);
    /* The octets add up as 3 for "caf", 2 for U+00E9, 1 for the space and 3 for U+4E2D: 9. This
       result is the same in every ANSI code page. */
    EXPECT_ITEM(27 | UTF8, 64, "caf\xC3\xA9 \xE4\xB8\xAD", 9, 0);
    EXPECT_ITEM(24, 64, ansiOrganization, nOrganization, 0);
    EXPECT_ITEM(24 | UTF8, 64, "AB\xC3\xA9", 4, 0);
    /* The capacity equals the text without its zero, so the conversion refuses it. The code is the
       plain 2 plus 128 from the stage rule, which tells this path from a value copied as stored,
       where the same lack of room gives 2. */
    r = query(27, nCommonName, &integer, &length);
    CHECK(r == 130, "GetCertInfo(27) cap %ld: result %ld, want 130", (long)nCommonName, (long)r);
    EXPECT_ITEM(27, nCommonName + 1, ansiCommonName, nCommonName, 0);
    /* "AB" and U+00E9 take 4 octets in UTF-8 and need a fifth for the zero. This is the BMPString
       path, whose offset of 144 gives 2 + 144 = 146. */
    r = query(24 | UTF8, 4, &integer, &length);
    CHECK(r == 146, "GetCertInfo(24|UTF8) cap 4: result %ld, want 146", (long)r);

    /* Argument checks. */
    memset(queryBuffer, 0xEE, sizeof queryBuffer);
    length = 16;
    /* The buffer is cleared up to its capacity even though the arguments are refused, so a caller
       that ignores the result finds an empty text. */
    r = pGetCertInfo(0, TINY_CERT, 27, &integer, &length, queryBuffer);
    CHECK(r == 5 && allEqual(queryBuffer, 16, 0) && allEqual(queryBuffer + 16, 16, 0xEE),
          "GetCertInfo with certLength 0: result %ld, buffer not zeroed to its capacity", (long)r);
    memset(queryBuffer, 0xEE, sizeof queryBuffer);
    /* With no capacity there is nothing to clear, and the EE filling must stay untouched. */
    length = 0;
    r = pGetCertInfo((int32_t)sizeof TINY_CERT, TINY_CERT, 27, &integer, &length, queryBuffer);
    CHECK(r == 5 && length == 0 && allEqual(queryBuffer, 16, 0xEE),
          "GetCertInfo with capacity 0: result %ld, length %ld", (long)r, (long)length);

    /* A certificate that is not a SEQUENCE fails in the envelope. */
    memcpy(bad, TINY_CERT, sizeof bad);
    bad[0] = 0x31;
    length = 64;
    /* CerExpand reports 11 for the same damage; seen from the query it is 11 + 64 = 75. */
    r = pGetCertInfo((int32_t)sizeof bad, bad, 27, &integer, &length, queryBuffer);
    CHECK(r == 75, "GetCertInfo of a SET: result %ld, want 75", (long)r);
}

/* ---- Certificate services ---------------------------------------------------- */

/* The list: the answers the single calls give, values one after another
 * in the pool with a zero octet each, the size query, a pool too small. */
static void testGetCertInfoList(void) {
    /* The initializers follow the member order, so only the selector is set. Two of the five
       items, 0 and 4, have empty values, which shows that an empty value still takes its zero
       octet in the pool. */
    CertInfoEntryView entries[5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {9, 0, 0, 0, 0}, {4, 0, 0, 0, 0},
                                     {21, 0, 0, 0, 0}};
    uint8_t pool[64];
    int32_t length = 0, r;
    /* A null pool with a length of 0 is the size query: it answers 2, as a pool too small does,
       and leaves the size needed in length. */
    r = pGetCertInfoList((int32_t)sizeof TINY_CERT, TINY_CERT, entries, 5, NULL, &length);
    /* "" "0102ab" "Test CA" "" "20240101000000", each with its zero octet */
    CHECK(r == 2 && length == 1 + 7 + 8 + 1 + 15, "GetCertInfoList size query: result %ld, length %ld",
          (long)r, (long)length);
    length = sizeof pool;
    memset(pool, 0xEE, sizeof pool);
    /* The entries of the size query are used again without being reset, so the export must leave
       their selectors as they were. */
    r = pGetCertInfoList((int32_t)sizeof TINY_CERT, TINY_CERT, entries, 5, pool, &length);
    CHECK(r == 0 && length == 32, "GetCertInfoList: result %ld, length %ld", (long)r, (long)length);
    CHECK(entries[0].result == 0 && entries[0].integer == 3 && entries[0].length == 0,
          "GetCertInfoList version: result %ld, integer %ld", (long)entries[0].result,
          (long)entries[0].integer);
    /* Comparing 7 octets for a length of 6 includes the zero octet that follows the value in the
       pool. */
    CHECK(entries[1].integer == 0x0102AB && entries[1].length == 6 &&
              memcmp(pool + entries[1].offset, "0102ab", 7) == 0,
          "GetCertInfoList serial: integer %ld, length %ld", (long)entries[1].integer,
          (long)entries[1].length);
    /* Offset 8 is the one octet of the empty version text plus the seven of the serial number with
       its zero. */
    CHECK(entries[2].offset == 8 && entries[2].length == 7 && memcmp(pool + 8, "Test CA", 8) == 0,
          "GetCertInfoList issuer CN at %ld, length %ld", (long)entries[2].offset,
          (long)entries[2].length);
    CHECK(entries[4].length == 14 && memcmp(pool + entries[4].offset, "20240101000000", 15) == 0,
          "GetCertInfoList notBefore: length %ld", (long)entries[4].length);
    length = 10;
    r = pGetCertInfoList((int32_t)sizeof TINY_CERT, TINY_CERT, entries, 5, pool, &length);
    /* In 10 octets the first two values take 8. "Test CA" with its zero needs 8 more and gets 2,
       but the empty item after it still fits at offset 8, and the date, needing 15, does not. An
       entry that fails thus takes no room and does not stop the later ones, and length still
       reports the full 32. */
    CHECK(r == 2 && length == 32 && entries[1].result == 0 && entries[2].result == 2 &&
              entries[3].result == 0 && entries[3].offset == 8 && entries[4].result == 2,
          "GetCertInfoList in 10 octets: result %ld, length %ld, results %ld %ld %ld", (long)r,
          (long)length, (long)entries[2].result, (long)entries[3].result, (long)entries[4].result);
    r = pGetCertInfoList((int32_t)sizeof TINY_CERT, TINY_CERT, entries, -1, pool, &length);
    CHECK(r == 5, "GetCertInfoList count -1: result %ld", (long)r);
}

static void testGetUsrPubKey(void) {
    uint8_t modulus[1024], bad[sizeof TINY_CERT];
    /* The -7 goes into a call that must succeed, so the length is an output here and not a
       capacity; the buffer has to be large enough by itself. */
    int32_t length = -7, r;
    r = pGetUsrPubKey(TINY_CERT, modulus, &length);
    CHECK(r == 0, "GetUsrPubKey = %ld", (long)r);
    /* Only the modulus, 4 octets, is expected and not the 14 octets of the encoded key that items
       39 and 40 return. */
    EXPECT_BYTES("GetUsrPubKey modulus", modulus, length, TINY_MODULUS, 4);

    memcpy(bad, TINY_CERT, sizeof bad);
    bad[0] = 0x31;
    r = pGetUsrPubKey(bad, modulus, &length);
    CHECK(r == 75, "GetUsrPubKey of a SET: result %ld, want 75", (long)r);
}

/* GetPreCertVerified at a moment YYMMDDHHMMSS (null: now). */
static int32_t verifyAt(const char *moment, uint8_t *body, int32_t *bodyLength,
                        uint8_t *algorithm, int32_t *algorithmLength, uint8_t *signature,
                        int32_t *signatureLength) {
    /* Two header octets, twelve digits and the closing Z make 15. */
    uint8_t utcTime[15];
    /* The tag of UTCTime, then its length, 13. The digits start at offset 2, which is where the
       validity check looks for them. */
    utcTime[0] = 0x17;
    utcTime[1] = 0x0D;
    if (moment) {
        memcpy(utcTime + 2, moment, 12);
        utcTime[14] = 'Z';
    }
    /* Without a moment the rest of utcTime is unset, so the array must not be passed then; the
       null asks for the current time. */
    return pGetPreCertVerified((int32_t)sizeof TINY_CERT, TINY_CERT, moment ? utcTime : NULL,
                               bodyLength, body, algorithmLength, algorithm, signatureLength,
                               signature);
}

static void testGetPreCertVerified(void) {
    /* A moment in the middle and the two ends of the validity period themselves, since both ends
       count as valid. The two-digit years 24 and 34 lie below 50 and so mean 2024 and 2034. */
    static const char *const inside[] = {"260615120000", "240101000000", "341231235959"};
    /* One second after the end and one second before the start, the nearest moments that must be
       refused. */
    static const char *const outside[] = {"350101000000", "231231235959"};
    static uint8_t body[sizeof TINY_CERT + 32];
    uint8_t algorithm[255], signature[64], bad[sizeof TINY_CERT];
    int32_t bodyLength, algorithmLength, signatureLength, r;
    size_t i;

    for (i = 0; i < sizeof inside / sizeof inside[0]; ++i) {
        bodyLength = algorithmLength = signatureLength = -7;
        r = verifyAt(inside[i], body, &bodyLength, algorithm, &algorithmLength, signature,
                     &signatureLength);
        CHECK(r == 0, "GetPreCertVerified at %s = %ld, want 0", inside[i], (long)r);
        EXPECT_BYTES("GetPreCertVerified body", body, bodyLength,
                     TINY_CERT + TINY_CERT_BODY_OFFSET, TINY_CERT_BODY_LENGTH);
        EXPECT_BYTES("GetPreCertVerified algorithm", algorithm, algorithmLength,
                     SHA1_WITH_RSA_OID, 9);
        EXPECT_BYTES("GetPreCertVerified signature", signature, signatureLength,
                     TINY_SIGNATURE, 4);
    }
    for (i = 0; i < sizeof outside / sizeof outside[0]; ++i) {
        memset(body, 0xEE, sizeof body);
        bodyLength = algorithmLength = signatureLength = -7;
        r = verifyAt(outside[i], body, &bodyLength, algorithm, &algorithmLength, signature,
                     &signatureLength);
        /* Outside the period the result is 13 and none of the parts is handed out, so a caller
           cannot take the body of an expired certificate by mistake. */
        CHECK(r == 13 && bodyLength == -7 && algorithmLength == -7 && signatureLength == -7 &&
                  allEqual(body, sizeof body, 0xEE),
              "GetPreCertVerified at %s: result %ld (want 13, nothing written)", outside[i],
              (long)r);
    }
    /* The clock: the certificate is valid from 2024 to the end of 2034, so
     * the year now in UTC decides the verdict. */
    {
        time_t now = time(NULL);
        /* gmtime and not localtime: near the turn of a year the local year can differ from the one
           the certificate's dates are written in. */
        int year = gmtime(&now)->tm_year + 1900;
        /* The period runs from the first second of 2024 to the last second of 2034, so comparing
           years is exact. The test keeps passing after 2034, when it expects 13. */
        int32_t want = (year >= 2024 && year <= 2034) ? 0 : 13;
        r = verifyAt(NULL, body, &bodyLength, algorithm, &algorithmLength, signature,
                     &signatureLength);
        CHECK(r == want, "GetPreCertVerified now = %ld, want %ld", (long)r, (long)want);
    }

    memcpy(bad, TINY_CERT, sizeof bad);
    bad[0] = 0x31;
    /* The expected 75 does not depend on the clock, although the moment is null: the envelope
       fails before there are dates to compare. */
    r = pGetPreCertVerified((int32_t)sizeof bad, bad, NULL, &bodyLength, body, &algorithmLength,
                            algorithm, &signatureLength, signature);
    CHECK(r == 75, "GetPreCertVerified of a SET: result %ld, want 75", (long)r);
}

/* ---- Requests ------------------------------------------------------------------ */

static void expectText(int line, const char *what, const uint8_t *field, size_t size,
                       const char *want) {
    size_t n = strlen(want);
    ++checks;
    /* The first comparison takes in the terminating zero, so a longer text that merely starts with
       the expected one fails. The rest of the field must be zero as well. The expected text has to
       be shorter than the field, or size - n would wrap. */
    if (memcmp(field, want, n + 1) != 0 || !allEqual(field + n, size - n, 0)) {
        ++failures;
        /* The precision limits the output to the field, or to 80 characters, because a wrong
           result may have no terminating zero. */
        fprintf(stderr, "FAIL line %d: %s: got \"%.*s\", want \"%s\"\n", line, what,
                (int)(size > 80 ? 80 : size), (const char *)field, want);
    }
}
/* sizeof(field) gives the capacity only while the argument is an array member; a pointer passed
   here would yield the size of the pointer. */
#define EXPECT_TEXT(what, field, want) expectText(__LINE__, what, field, sizeof(field), want)

static void testRequestRecord(void) {
    static RequestRecordView record;
    /* The 64 extra octets leave room for the 20 characters put in front of the request. */
    static char text[sizeof TINY_REQUEST + 64];
    /* A well-formed PEM block with another label, so the refusal must come from the missing
       request header and not from damaged text. */
    static const char noHeader[] = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    int32_t r;
    int k;

    /* Filled with EE so that the zero record expected after the failure can only come from the
       export. */
    memset(&record, 0xEE, sizeof record);
    r = pRC_decodep10pemtxt(noHeader, (int32_t)strlen(noHeader), &record);
    CHECK(r == 5 && allEqual((const uint8_t *)&record, sizeof record, 0),
          "RC_decodep10pemtxt without a header: result %ld (want 5 and a zero record)", (long)r);

    /* Text before the header is ignored. */
    strcpy(text, "A request follows.\r\n");
    strcat(text, TINY_REQUEST);
    /* Filled again so that the empty fields checked below must have been cleared by this call and
       not left over from the failed one. */
    memset(&record, 0xEE, sizeof record);
    r = pRC_decodep10pemtxt(text, (int32_t)strlen(text), &record);
    CHECK(r == 0, "RC_decodep10pemtxt = %ld", (long)r);
    EXPECT_BYTES("request publicKey", record.publicKey, record.publicKeyLength, TINY_PUBLIC_KEY,
                 14);
    EXPECT_TEXT("request country", record.country, "CN");
    EXPECT_TEXT("request organization", record.organization, "Org");
    EXPECT_TEXT("request organizationalUnit", record.organizationalUnit, "Dev");
    EXPECT_TEXT("request stateOrProvince", record.stateOrProvince, "");
    EXPECT_TEXT("request commonName", record.commonName, "client");
    EXPECT_TEXT("request locality", record.locality, "");
    EXPECT_TEXT("request emailAddress", record.emailAddress, "");
    EXPECT_TEXT("request dnsNames", record.dnsNames, "a.example;b.example");
    EXPECT_TEXT("request ipAddress", record.ipAddress, "");
    EXPECT_TEXT("request uri", record.uri, "");
    CHECK(record.otherNameValueLength == 0 &&
              allEqual(record.otherNameValue, sizeof record.otherNameValue, 0),
          "request otherNameValue not empty");
    EXPECT_TEXT("request organizationalUnits[0]", record.organizationalUnits[0], "Dev");
    EXPECT_TEXT("request organizationalUnits[1]", record.organizationalUnits[1], "Ops");
    for (k = 2; k < 10; ++k)
        CHECK(allEqual(record.organizationalUnits[k], 256, 0), "organizationalUnits[%d] not empty",
              k);
}

static void testRequestList(void) {
    static const struct {
        /* The entries are expected in exactly this order. Subject fields the request lacks, such
           as the state, have no entry, where the record shows them as empty fields. */
        int32_t item;
        const char *value;
        int32_t length;
    } want[] = {
        {39, (const char *)TINY_PUBLIC_KEY, 14},
        {27, "client", 6},
        {23, "CN", 2},
        {24, "Org", 3},
        {25, "Dev", 3},
        {220, "Dev", 3},
        {221, "Ops", 3},
        {58, "a.example;b.example", 19},
    };
    static const char noHeader[] = "no request here\n";
    /* The export is not told how many entries fit, so the array is made far larger than the eight
       values and the end entry need. */
    RequestEntryView list[32];
    /* The values come out of the decoded request, which is shorter than its Base64 text, so a pool
       of the text's size suffices. */
    uint8_t pool[sizeof TINY_REQUEST];
    int32_t capacity = (int32_t)sizeof pool, offset = 0, r;
    size_t i, n = sizeof want / sizeof want[0];

    r = pRC_decodep10pemtxtA(noHeader, (int32_t)strlen(noHeader), list, pool, &capacity);
    CHECK(r == 5, "RC_decodep10pemtxtA without a header: result %ld, want 5", (long)r);

    /* With EE in the list, the zero item checked at the end must have been written by the export. */
    memset(list, 0xEE, sizeof list);
    r = pRC_decodep10pemtxtA(TINY_REQUEST, (int32_t)strlen(TINY_REQUEST), list, pool, &capacity);
    CHECK(r == 0, "RC_decodep10pemtxtA = %ld", (long)r);
    CHECK(capacity == (int32_t)sizeof pool, "RC_decodep10pemtxtA changed the pool capacity");
    /* After a failure the list may still hold the EE filling, and comparing its entries would only
       add noise. */
    if (r != 0) return;
    /* The values lie back to back from offset 0, in list order. */
    for (i = 0; i < n; ++i) {
        char what[48];
        sprintf(what, "request list entry %lu (item %ld)", (unsigned long)i, (long)want[i].item);
        /* Offsets are expected to run 0, 14, 20, 22, 25, 28, 31, 34: each is the sum of the
           lengths before it, with no zero octet between values, unlike the pool of
           GetCertInfoList. */
        CHECK(list[i].item == want[i].item && list[i].offset == offset,
              "%s: item %ld offset %ld, want item %ld offset %ld", what, (long)list[i].item,
              (long)list[i].offset, (long)want[i].item, (long)offset);
        /* Reads the pool only when the entry lies wholly inside it. Once both numbers are known
           not to be negative, the subtraction cannot overflow, as the sum of offset and length
           could. */
        if (list[i].offset >= 0 && list[i].length >= 0 &&
            list[i].offset <= capacity - list[i].length)
            expectBytes(__LINE__, what, pool + list[i].offset, list[i].length, want[i].value,
                        want[i].length);
        else
            CHECK(0, "%s lies outside the pool", what);
        /* Advances by the expected length and not the reported one, so one wrong entry does not
           shift what is expected of those after it. */
        offset += want[i].length;
    }
    CHECK(list[n].item == 0 && list[n].length == 0, "request list not terminated after %lu entries",
          (unsigned long)n);
}

int main(void) {
    const char *expectedAcp = getenv("CERTPICK_EXPECT_ACP");
    UINT acp = GetACP();
    printf("certpick.dll client: ANSI code page %u\n", acp);
    /* A run under another code page would still pass, since ansiOf follows the machine, but would
       not test the page it was meant for. It therefore stops with 1 before the DLL is loaded. */
    if (expectedAcp && (UINT)atoi(expectedAcp) != acp) {
        fprintf(stderr, "FAIL: this run should have code page %s, it has %u\n", expectedAcp, acp);
        return 1;
    }
    /* Must come before the tests, which call through the pointers it sets. */
    loadExports();
    testGetcertlen();
    testGetTVL();
    testEncodeTVL();
    testBase64();
    testCerExpand();
    testGetCertInfo();
    testGetCertInfoList();
    testGetUsrPubKey();
    testGetPreCertVerified();
    testRequestRecord();
    testRequestList();
    printf("%d checks, %d failed\n", checks, failures);
    /* The exit code is 1 for any number of failures, because a count could be cut by the shell to
       a value that reads as success. */
    return failures ? 1 : 0;
}
