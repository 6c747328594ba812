// The inspector's renderings of one input: the readable table (text_report.cpp)
// and one JSON object (json_report.cpp), with the audit's findings in each form.
#ifndef CERTPICK_TOOLS_REPORT_H
#define CERTPICK_TOOLS_REPORT_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "audit.h"
#include "facts.h"
#include "fields.h"
#include "input.h"

namespace inspect {

// Each returns 0, or 1 when the library reports a failure for the input
// (the reason then goes to standard error as one line).
int printText(const Input& input, const Options& options);
int printJson(const Input& input, const Options& options);

// --item: the value alone on one line, for scripts (an empty line where
// the item is absent or the input failed), after "SOURCE:" withName; 1
// when the input could not be read or the library fails.
int printItemValue(const Input& input, const ItemInfo& item, const Options& options, bool withName = false);

// Why an input failed: the reason its line on standard error gives, the
// library's result code (0 when the library was not asked) and where the
// reading stopped: "input" when the inspector could not read the input,
// the stage the code's offset names ("distinguished name", ...), else the
// export that reported the code.
struct Failure {
    std::string reason;
    int32_t result = 0;
    std::string stage;
};
// The failure of the library's reading that `reason` words.
Failure libraryFailure(const Input& input, int32_t code, const std::string& reason);
// --json: the one line of an input that failed before any rendering:
// {"input":...,"error":{"reason":...,"result":...,"stage":...}}.
void printFailureJson(const std::string& source, const Failure& failure);

// The audit of one input: its findings, or 1 with the failure line.
struct AuditResult {
    int status = 0;
    std::string title;  // "certificate CN=..., O=..."
    std::vector<Finding> findings;
    Failure failure;    // status 1: why
};
AuditResult auditInput(const Input& input);
void printAuditText(const Input& input, const AuditResult& result);
void printAuditJson(const Input& input, const AuditResult& result);

// Counts per kind over every input: findings and inputs with that kind.
struct AuditTally {
    size_t inputs = 0, failed = 0, withFindings = 0;
    std::map<std::string, std::pair<size_t, size_t>> perKind;
    void add(const AuditResult& result);
    void merge(const AuditTally& other);  // adds another tally's counts
};
void printAuditSummaryText(const AuditTally& tally);
void printAuditSummaryJson(const AuditTally& tally);

// What a run asks of every input, beside the rendering options.
struct Mode {
    bool json = false;
    bool audit = false;               // with json: the audit as JSON
    const ItemInfo* item = nullptr;   // --item: the value alone
    bool withNames = false;           // --item: each line begins with "SOURCE:"
    const std::vector<Column>* csv = nullptr;  // --csv: one row of these columns
};

// One input as the command line treats it: its rendering on standard
// output, or its failure as one line on standard error; audited inputs are
// counted in *tally (which also separates the tables of successive inputs).
// Returns 0, or 1 when the input could not be read or the library reports
// a failure for it, or else 3 when options.expiresWithin is set and the
// certificate expires within it (expiresWithin in dates.h).
int inspectInput(const Input& input, const Mode& mode, const Options& options, AuditTally* tally);

// Every input of the paths in order, through inspectInput: on the calling
// thread for one job, else read on the calling thread and inspected on that
// many worker threads in runs of consecutive inputs (of one for standard
// input), each run's output kept until those before it are written (at
// most four runs per thread held at once), so that the output is the same
// octet for octet. Returns the worst status of the inputs (worseStatus).
int inspectPaths(const std::vector<std::string>& paths, const Mode& mode, const Options& options, unsigned jobs,
                 AuditTally* tally);

// The status of two outcomes together: 1 (a failure) before 3 (an
// expiring certificate) before 0.
inline int worseStatus(int a, int b) { return a == 1 || b == 1 ? 1 : a == 3 || b == 3 ? 3 : 0; }

// The one-line failure report: "certpick: SOURCE: REASON".
void reportFailure(const std::string& source, const std::string& reason);

// JSON string literal of arbitrary octets: valid UTF-8 passes, other
// octets are written as the characters U+0080 to U+00FF.
std::string jsonString(const std::string& octets);

}  // namespace inspect

#endif
