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
inline View viewOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// One element: its single tag octet, its whole encoding and its content.
struct Element {
    uint8_t tag = 0;
    View whole;
    View content;
};

// Reads the element at the start of `in` (single-octet tags, definite
// lengths of up to four octets); *rest is what follows it. False when the
// octets are not one whole element. Every reading of the walk takes its
// elements here, so it is inline: the one-octet length is its first branch.
inline bool readElement(View in, Element* element, View* rest) {
    if (in.size < 2) return false;
    const uint8_t tag = in.data[0];
    if ((tag & 0x1F) == 0x1F) return false;  // multi-octet tags are not used in these structures
    size_t header = 2;
    size_t length = in.data[1];
    if (length & 0x80) {
        const size_t count = length & 0x7F;
        if (count == 0 || count > 4 || in.size - 2 < count) return false;
        length = 0;
        for (size_t i = 0; i < count; ++i) length = (length << 8) | in.data[2 + i];
        header += count;
    }
    if (in.size - header < length) return false;
    element->tag = tag;
    element->whole = {in.data, header + length};
    element->content = {in.data + header, length};
    if (rest) *rest = {in.data + header + length, in.size - header - length};
    return true;
}

// The elements of a constructed content, in order; false when the content
// is not a run of whole elements.
bool readChildren(View content, std::vector<Element>* children);

std::string hexText(View v);                  // upper case, no separators
void appendHexText(std::string* out, View v);  // hexText(v) appended to *out
char* writeHexText(char* out, View v);        // hexText(v) into 2 * v.size octets at out; returns their end
std::string dottedOid(View content);          // "" when malformed
std::string utf8Of(uint8_t tag, View value);  // string value as UTF-8 text
void appendUtf8Of(std::string* out, uint8_t tag, View value);  // utf8Of appended to *out
const char* stringTypeName(uint8_t tag);      // "UTF8String", ...; nullptr for others
bool isStringTag(uint8_t tag);

// One AttributeTypeAndValue of a name. Its type's dotted text is made
// only where it is asked for: a name line names the usual types by their
// octets.
struct Attribute {
    View oidContent;
    uint8_t tag = 0;
    View value;
    std::string oid() const { return dottedOid(oidContent); }
};

// One RDN of a name: a view of its attributes, in the order encoded.
class Rdn {
public:
    Rdn(const Attribute* first, size_t size) : first_(first), size_(size) {}
    size_t size() const { return size_; }
    const Attribute& operator[](size_t i) const { return first_[i]; }
    const Attribute* begin() const { return first_; }
    const Attribute* end() const { return first_ + size_; }

private:
    const Attribute* first_;
    size_t size_;
};

// The RDNs of a name in order. The attributes of all of them are kept in
// one list, and each RDN is where its run of that list ends, so that a name
// is two blocks of memory however many RDNs it has.
class RdnList {
public:
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    Rdn operator[](size_t i) const {
        const size_t from = i == 0 ? 0 : ends_[i - 1];
        return {attributes_.data() + from, ends_[i] - from};
    }
    class Iterator {
    public:
        Iterator(const RdnList* list, size_t i) : list_(list), i_(i) {}
        Rdn operator*() const { return (*list_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return i_ != other.i_; }

    private:
        const RdnList* list_;
        size_t i_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, ends_.size()}; }

    // Building: the attributes of one RDN added in order (each a new one
    // at the end, filled by the caller), then the RDN ended. Attributes
    // added after the last end belong to no RDN.
    Attribute& add();
    void endRdn() { ends_.push_back(attributes_.size()); }

private:
    std::vector<Attribute> attributes_;
    std::vector<size_t> ends_;  // one past the last attribute of each RDN
};

// A Name: its RDNs in order, each a set of attributes.
struct Name {
    RdnList rdns;
};

// "C=DE, O=Org, CN=Name", attributes of one RDN joined by " + ".
std::string nameLine(const Name& name);
void appendNameLine(std::string* out, const Name& name);  // nameLine(name) appended to *out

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

// The extensions users look for, each read strictly from its extnValue
// content: the value is one whole element of the production below, with
// nothing after it; a reader returns false (and its output is then not to
// be used) for anything else.

// Whether the octets are the content of a well-formed OBJECT IDENTIFIER.
bool isOidContent(View content);

// A non-negative INTEGER's content as a number: false when negative or
// above 2^64 - 1.
bool readUnsigned(View content, uint64_t* value);

// ExtKeyUsageSyntax ::= SEQUENCE SIZE (1..MAX) OF KeyPurposeId
// *purposes: the OBJECT IDENTIFIER contents in order.
bool readKeyPurposes(View value, std::vector<View>* purposes);

struct BasicConstraints {
    bool ca = false;
    bool hasPathLen = false;
    uint64_t pathLen = 0;
};
bool readBasicConstraints(View value, BasicConstraints* constraints);

// One PolicyQualifierInfo. The two qualifiers of the standard are read
// (a CPS pointer, a user notice); any other is kept as its whole element.
struct PolicyQualifier {
    enum Kind { OTHER, CPS, USER_NOTICE };
    Kind kind = OTHER;
    View id;         // policyQualifierId content
    View qualifier;  // the qualifier's whole element
    View uri;        // CPS: the IA5String content
    // USER_NOTICE: a notice reference (organization and numbers), an explicit text.
    bool hasReference = false;
    uint8_t organizationTag = 0;
    View organization;
    std::vector<View> noticeNumbers;  // INTEGER contents
    bool hasText = false;
    uint8_t textTag = 0;
    View text;
};
struct Policy {
    View id;  // policyIdentifier content
    std::vector<PolicyQualifier> qualifiers;
};
bool readPolicies(View value, std::vector<Policy>* policies);

// One GeneralSubtree; minimum and maximum as their defaults when absent.
struct Subtree {
    GeneralName base;
    uint64_t minimum = 0;
    bool hasMaximum = false;
    uint64_t maximum = 0;
};
struct NameConstraints {
    std::vector<Subtree> permitted, excluded;
};
bool readNameConstraints(View value, NameConstraints* constraints);

// One SignedCertificateTimestamp of the list the CT extension carries. Of
// an SCT of another version than v1 (0) only the version is read.
struct Sct {
    uint8_t version = 0;
    View logId;              // 32 octets
    uint64_t timestamp = 0;  // milliseconds since 1970-01-01T00:00:00Z
    View extensions;
    uint8_t hashAlgorithm = 0, signatureAlgorithm = 0;
    View signature;
};
bool readSctList(View value, std::vector<Sct>* scts);

// GeneralNames ::= SEQUENCE SIZE (1..MAX) OF GeneralName (alternative names)
bool readAltNames(View value, std::vector<GeneralName>* names);

// Address text: 4 octets dotted, 16 in the shortest form (lower case, the
// longest run of two or more zero groups as "::", an IPv4-mapped address
// with its last 32 bits dotted); other lengths in hexadecimal.
std::string ipAddressText(View octets);
// A name constraint's range: 8 or 32 octets, an address and its mask, as
// "192.0.2.0/24" (or "address/mask" for a mask that is not a prefix);
// other lengths as ipAddressText.
std::string ipRangeText(View octets);

// An INTEGER's value as unsigned octets: true when the encoding is negative.
inline bool isNegativeInteger(View content) { return content.size > 0 && (content.data[0] & 0x80); }

}  // namespace inspect

#endif
