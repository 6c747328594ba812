// Named fields of one input, as --csv writes them in columns and --diff
// compares them, and the value of one item as --item prints it.
#ifndef CERTPICK_TOOLS_FIELDS_H
#define CERTPICK_TOOLS_FIELDS_H

#include <string>
#include <vector>

#include "facts.h"
#include "input.h"
#include "library.h"

namespace inspect {

struct Field {
    std::string name;   // "subject", "notAfter", "extension 2.5.29.15", "ITEM_SUBJECT_COMMON_NAME", ...
    std::string value;
};

// The fields an input has: "input", then the named fields of fieldNames()
// that it has ("error" alone beside "input" when it could not be read),
// then each extension as "extension OID" (its critical flag and value in
// hexadecimal), then each item the library gives a value for, by constant
// name, as --item prints it.
std::vector<Field> fieldsOf(const Input& input, const Options& options);

// The named fields beside the items, and the columns --csv writes when
// --fields names none.
const std::vector<const char*>& fieldNames();
const std::vector<const char*>& defaultColumns();

// A column of --csv: a named field, or an item by any name --item takes.
struct Column {
    std::string header;  // the field's name, or the item's constant
};
// False when the name is neither.
bool columnOf(const std::string& name, Column* column);

// The header row, and one row per input (RFC 4180: every field that holds
// a comma, a quotation mark or a line end quoted, its quotation marks
// doubled; each row ends in CR LF). The row's status is inspectInput's.
void printCsvHeader(const std::vector<Column>& columns);
int printCsvRow(const Input& input, const std::vector<Column>& columns, const Options& options);
std::string csvField(const std::string& value);

// --diff A B: each path must hold one input that can be read (else 2 with
// the reason on standard error); prints every field whose values differ
// ("FIELD", "< A's value", "> B's value"; "(absent)" for a field one side
// lacks) beside the input's own name, form and days left, and returns 1
// when one does, else 0.
int diffInputs(const std::string& a, const std::string& b, const Options& options);

// An item's value as one line of text, without the line end: text octet
// for octet with its line feeds and carriage returns as \x0A and \x0D,
// octets (the raw serial number too) in hexadecimal, integers in decimal,
// addresses in their text form.
std::string scriptValue(const ItemInfo& info, uint32_t serialForm, const uint8_t* data, size_t n, int32_t integer);
// The same appended to *out.
void appendScriptValue(std::string* out, const ItemInfo& info, uint32_t serialForm, const uint8_t* data, size_t n,
                       int32_t integer);

}  // namespace inspect

#endif
