// The audit: every place where the library's fixed rules return less than,
// or other than, the full reading of the same octets (der_walk.h), with the
// item numbers concerned.
#ifndef CERTPICK_TOOLS_AUDIT_H
#define CERTPICK_TOOLS_AUDIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "der_walk.h"
#include "library.h"

namespace inspect {

struct AuditKind {
    const char* id;       // "multi-valued-rdn", ...
    const char* meaning;  // one line for the summary
};

// Every kind the audit reports, in the order of its summary.
const std::vector<AuditKind>& auditKinds();

struct Finding {
    std::string kind;            // an AuditKind id
    std::vector<int32_t> items;  // the items concerned; empty when the value has none
    std::string detail;
    std::string extension;  // the dotted identifier of the extension it is about, or ""
};

std::vector<Finding> auditCertificate(const Certificate& full, const LibraryCertificate& library);
std::vector<Finding> auditRequest(const Request& full, const LibraryRequest& library);

// The extensions (by index) of which the library reads only a part: those
// the audit of their contents finds a value in that the library does not
// return, or returns other than it is, one flag each into *part. No export
// is called.
void extensionsReadInPart(const std::vector<Extension>& extensions, bool request, std::vector<bool>* part);

// The item the library's name decoder fills with an attribute: above 0 an
// item, 0 a type it reads without an item, -1 a type it does not read.
int32_t libraryNameItem(const Attribute& attribute, bool issuer);

// Whether the library's extension walk has a handler for this identifier.
bool libraryReadsExtension(View oidContent);

}  // namespace inspect

#endif
