/*
 * Reads the version resource of certpick.dll back as a Windows program sees
 * it (GetFileVersionInfo, VerQueryValue) and checks it against the header:
 * the fixed file and product versions, and the strings FileVersion,
 * ProductVersion, FileDescription, ProductName, OriginalFilename and
 * LegalCopyright. Prints what it read.
 *
 *   version_client DLL [x86|x64]
 *
 * The second argument, when given, is the architecture the description must
 * name.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "certpick.h"
#include "check.h"


/* STR goes through STR2 so that its argument is expanded before # quotes it. With a macro M
   defined as 7, STR(M) gives "7", while STR2(M) would give "M". */
#define STR2(x) #x
#define STR(x) STR2(x)
/* Adjacent string literals join at compile time, so this is itself a literal and can be pasted
   onto the message texts below. Parts 1, 2 and 3 give "1.2.3". */
#define HEADER_VERSION \
    STR(CERTPICK_VERSION_MAJOR) "." STR(CERTPICK_VERSION_MINOR) "." STR(CERTPICK_VERSION_PATCH)

/* The string value `name` of the U.S. English, Unicode block, or "". */
static const char *stringValue(const void *info, const char *name) {
    /* The fixed part of the path takes 25 characters and the longest name asked for,
       OriginalFilename, 16, so 128 leaves ample room. */
    char path[128];
    void *value = NULL;
    UINT length = 0;
    snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
    /* A missing or empty value becomes "", never NULL, so callers can hand the result straight to
       strcmp or strstr. */
    if (!VerQueryValueA(info, path, &value, &length) || value == NULL || length == 0) return "";
    /* The text lies inside the info block and is not copied, so it lasts as long as that block
       does. */
    return (const char *)value;
}

int main(int argc, char **argv) {
    static const char *const names[] = {"FileVersion", "ProductVersion", "FileDescription",
                                        "ProductName", "OriginalFilename", "LegalCopyright"};
    const char *dll = argc > 1 ? argv[1] : "certpick.dll";
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(dll, &handle);
    static char info[16384];
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT fixedLength = 0;
    size_t i;

    /* Zero is how the size query reports failure. A block larger than the buffer is refused here,
       before anything is read into it. */
    if (size == 0 || size > sizeof info) {
        fprintf(stderr, "FAIL: %s has no version resource (size %lu, error %lu)\n", dll,
                (unsigned long)size, (unsigned long)GetLastError());
        return 1;
    }
    if (!GetFileVersionInfoA(dll, handle, size, info)) {
        fprintf(stderr, "FAIL: GetFileVersionInfo(%s) failed\n", dll);
        return 1;
    }

    /* The path "\\" selects the root block, and fixed is then pointed into info. It stays NULL
       when the query fails, which the test below relies on. */
    CHECK(VerQueryValueA(info, "\\", (void **)&fixed, &fixedLength) && fixed != NULL &&
              fixedLength >= sizeof *fixed,
          "no VS_FIXEDFILEINFO");
    if (fixed) {
        printf("fixed file version    %lu.%lu.%lu.%lu\n", (unsigned long)HIWORD(fixed->dwFileVersionMS),
               (unsigned long)LOWORD(fixed->dwFileVersionMS), (unsigned long)HIWORD(fixed->dwFileVersionLS),
               (unsigned long)LOWORD(fixed->dwFileVersionLS));
        printf("fixed product version %lu.%lu.%lu.%lu\n",
               (unsigned long)HIWORD(fixed->dwProductVersionMS),
               (unsigned long)LOWORD(fixed->dwProductVersionMS),
               (unsigned long)HIWORD(fixed->dwProductVersionLS),
               (unsigned long)LOWORD(fixed->dwProductVersionLS));
        CHECK(fixed->dwSignature == 0xFEEF04BD, "signature %08lx", (unsigned long)fixed->dwSignature);
        CHECK(fixed->dwFileVersionMS == MAKELONG(CERTPICK_VERSION_MINOR, CERTPICK_VERSION_MAJOR) &&
                  fixed->dwFileVersionLS == MAKELONG(0, CERTPICK_VERSION_PATCH),
              "file version differs from the header's " HEADER_VERSION);
        /* The file version has just been held against the header, so equality here ties the
           product version to the header too. */
        CHECK(fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
                  fixed->dwProductVersionLS == fixed->dwFileVersionLS,
              "product version differs from the file version");
        CHECK(fixed->dwFileType == VFT_DLL, "file type %lu, want VFT_DLL", (unsigned long)fixed->dwFileType);
    }

    /* This pass asks just that each string is present and not empty; the exact contents are tested
       after it. */
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        const char *value = stringValue(info, names[i]);
        printf("%-17s %s\n", names[i], value);
        CHECK(value[0] != '\0', "%s is missing", names[i]);
    }
    CHECK(strcmp(stringValue(info, "FileVersion"), HEADER_VERSION) == 0, "FileVersion is not " HEADER_VERSION);
    CHECK(strcmp(stringValue(info, "ProductVersion"), HEADER_VERSION) == 0,
          "ProductVersion is not " HEADER_VERSION);
    CHECK(strcmp(stringValue(info, "ProductName"), "certpick") == 0, "ProductName is not certpick");
    CHECK(strcmp(stringValue(info, "OriginalFilename"), "certpick.dll") == 0,
          "OriginalFilename is not certpick.dll");
    CHECK(strstr(stringValue(info, "LegalCopyright"), "the certpick developers") != NULL,
          "LegalCopyright does not name the certpick developers");
    /* A substring is enough, since the description holds other words besides the architecture.
       Without the argument, the description has merely to be present. */
    if (argc > 2) {
        CHECK(strstr(stringValue(info, "FileDescription"), argv[2]) != NULL,
              "FileDescription does not name %s", argv[2]);
    }

    if (failures) return 1;
    printf("version resource of %s agrees with certpick.h (%s)\n", dll, HEADER_VERSION);
    return 0;
}
