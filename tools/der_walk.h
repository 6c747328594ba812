// The inspector's own reading of a certificate or request: a general DER
// walk over the whole structure, as the standard lays it out. It shares no
// code with the library and is what the audit holds the library's fixed
// rules against; the text and JSON renderings take the names, extensions
// and key details from it.
#ifndef CERTPICK_TOOLS_DER_WALK_H
#define CERTPICK_TOOLS_DER_WALK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace inspect {

using Octets = std::vector<uint8_t>;

// A counted view of octets that someone else owns.
struct View {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

inline View viewOf(const Octets& o) { return {o.data(), o.size()}; }

// One element: its single tag octet, its whole encoding and its content.
struct Element {
    uint8_t tag = 0;
    View whole;
    View content;
};

// Reads the element at the start of `in` (single-octet tags, definite
// lengths of up to four octets); *rest is what follows it. False when the
// octets are not one whole element.
bool readElement(View in, Element* element, View* rest);

// The elements of a constructed content, in order; false when the content
// is not a run of whole elements.
bool readChildren(View content, std::vector<Element>* children);

std::string hexText(View v);                  // upper case, no separators
void appendHexText(std::string* out, View v);  // hexText(v) appended to *out
std::string dottedOid(View content);          // "" when malformed
std::string utf8Of(uint8_t tag, View value);  // string value as UTF-8 text
const char* stringTypeName(uint8_t tag);      // "UTF8String", ...; nullptr for others
bool isStringTag(uint8_t tag);

// One AttributeTypeAndValue of a name.
struct Attribute {
    std::string oid;  // dotted
    View oidContent;
    uint8_t tag = 0;
    View value;
};

// A Name: its RDNs in order, each a set of attributes.
struct Name {
    std::vector<std::vector<Attribute>> rdns;
};

// "C=DE, O=Org, CN=Name", attributes of one RDN joined by " + ".
std::string nameLine(const Name& name);

// One GeneralName. For an otherName, typeId is the type identifier's
// content and value the inner value of its [0] wrapper.
struct GeneralName {
    uint8_t tag = 0;
    View content;
    View typeId;
    uint8_t valueTag = 0;
    View value;
};
bool readGeneralNames(View content, std::vector<GeneralName>* names);
std::string generalNameText(const GeneralName& name);
const char* generalNameForm(uint8_t tag);

struct Extension {
    std::string oid;
    View oidContent;
    bool critical = false;
    View value;  // the extnValue content
};

struct PublicKey {
    std::string algorithm;  // dotted OID
    std::string parameter;  // dotted curve OID for EC keys, else ""
    View key;               // the BIT STRING content after the unused-bits octet
    std::string type;       // "RSA", "EC", "Ed25519", "DSA", ... or the dotted OID
    int bits = 0;           // key size; 0 when unknown
};

struct Time {
    uint8_t tag = 0;
    std::string text;  // as encoded
};

// A certificate read in full.
struct Certificate {
    int version = 1;  // 1, 2 or 3
    View serial;      // INTEGER content as encoded
    std::string signatureAlgorithm;
    Name issuer;
    Name subject;
    Time notBefore, notAfter;
    PublicKey key;
    std::vector<Extension> extensions;
};

// A certification request read in full.
struct Request {
    int version = 0;
    Name subject;
    PublicKey key;
    std::vector<std::string> attributes;  // dotted OIDs of every attribute
    std::vector<Extension> extensions;    // from the extension request
    std::string signatureAlgorithm;
};

// What the octets are: 'c' a certificate, 'r' a request, 0 neither.
char classifyDer(View der);

// Read in full; on failure *error says which part is not as the standard has it.
bool readCertificate(View der, Certificate* cert, std::string* error);
bool readRequest(View der, Request* request, std::string* error);

// Extension contents.
struct DistributionPoint {
    bool fullNameForm = false;  // distributionPoint [0] holds fullName [0]
    std::vector<GeneralName> names;
    bool otherFields = false;   // reasons or cRLIssuer present, or a relative name
};
bool readDistributionPoints(View value, std::vector<DistributionPoint>* points);

struct AccessDescription {
    std::string method;  // dotted
    GeneralName location;
};
bool readAccessDescriptions(View value, std::vector<AccessDescription>* descriptions);

// An INTEGER's value as unsigned octets: true when the encoding is negative.
inline bool isNegativeInteger(View content) { return content.size > 0 && (content.data[0] & 0x80); }

}  // namespace inspect

#endif
