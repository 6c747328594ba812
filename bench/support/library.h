// The library exports the benchmark cases call, from the library the
// program is linked with ("ours") and, when CERTPICK_BENCH_BASELINE names
// another build of the library (a native shared object), from that build
// loaded beside it ("baseline"). Every case of "ours" is then registered
// for both, so the runner times the two builds interleaved, in one process,
// on the same inputs, and printAgainstBaseline gives the ratio of their
// medians per case. CERTPICK_BENCH_OURS, a copy of this tree's library,
// makes "ours" loaded the same way, so that neither build is called through
// a path of its own (a library linked in and one loaded differ by some
// percent on the same code).
#ifndef CERTPICK_BENCH_LIBRARY_H
#define CERTPICK_BENCH_LIBRARY_H

#include <string>
#include <vector>

#include "cases.h"
#include "certpick.h"

namespace bench {

struct Library {
    std::string impl;  // "ours" or "baseline"
    decltype(&GetCertInfo) getCertInfo;
    decltype(&CerExpand) cerExpand;
    decltype(&DerToPem) derToPem;
    decltype(&PemToDer) pemToDer;
    decltype(&RC_decodep10pemtxt) decodeRequest;
    decltype(&RC_decodep10pemtxtA) decodeRequestList;
};

// "ours", then "baseline" when CERTPICK_BENCH_BASELINE is set and loads;
// a library named that does not load is reported on stderr and ends the
// program.
const std::vector<Library>& libraries();

// Every case of "ours" beside the same case of "baseline": both medians and
// ours/baseline. Prints nothing when no baseline ran.
void printAgainstBaseline(const Medians& m);

}  // namespace bench

#endif
