// The inspector's path for one input, in the mode the command line asks
// for: main() runs it for every input of every path, the fuzz target for
// the octets it is given.
#include "output.h"
#include "report.h"

namespace inspect {

int inspectInput(const Input& in, const Mode& mode, const Options& options, AuditTally* tally) {
    if (in.kind == InputKind::FAILURE) {
        reportFailure(in.source, in.failure);
        if (mode.audit) {
            AuditResult failed;
            failed.status = 1;
            tally->add(failed);
        }
        return 1;
    }
    if (mode.audit) {
        const AuditResult result = auditInput(in);
        tally->add(result);
        if (result.status == 0) {
            if (mode.json) printAuditJson(in, result);
            else printAuditText(in, result);
        }
        return result.status;
    }
    if (mode.item) return printItemValue(in, *mode.item, options);
    if (mode.json) return printJson(in, options);
    if (tally->inputs++) emitf("\n");
    return printText(in, options);
}

}  // namespace inspect
