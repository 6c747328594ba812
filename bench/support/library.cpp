/*
 * Keeps the table of function pointers through which each build of the library is called, and
 * prints the builds' medians side by side after a run. The table starts from the linked-in
 * exports; except on Windows, environment variables can replace that entry or add a second. The
 * impl strings given here are the keys printAgainstBaseline looks medians up by, so the spellings
 * must agree.
 */
#include "library.h"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace bench {

namespace {

#ifndef _WIN32
// Function is deduced from the Library field, so a loaded export must have the signature
// certpick.h declares; dlsym checks only the name.
template <typename Function>
void resolve(void* handle, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!*function) {
        std::fprintf(stderr, "library loaded beside ours: no export %s\n", name);
        std::exit(2);
    }
}

// A build loaded beside the one linked in, with its own symbols first
// (RTLD_DEEPBIND) so that its calls of its own exports stay inside it.
Library loadLibrary(const char* impl, const char* path) {
    // RTLD_NOW makes an unresolved function fail here, not inside a timed call. The handle stays
    // open because the resolved pointers need the library mapped.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!handle) {
        std::fprintf(stderr, "%s library %s: %s\n", impl, path, dlerror());
        std::exit(2);
    }
    Library lib{impl, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    resolve(handle, "GetCertInfo", &lib.getCertInfo);
    resolve(handle, "CerExpand", &lib.cerExpand);
    resolve(handle, "DerToPem", &lib.derToPem);
    resolve(handle, "PemToDer", &lib.pemToDer);
    resolve(handle, "RC_decodep10pemtxt", &lib.decodeRequest);
    resolve(handle, "RC_decodep10pemtxtA", &lib.decodeRequestList);
    return lib;
}
#endif

}  // namespace

const std::vector<Library>& libraries() {
    // Built on the first call; later changes to the environment have no effect.
    static const std::vector<Library> all = [] {
        std::vector<Library> found{
            {"ours", &GetCertInfo, &CerExpand, &DerToPem, &PemToDer, &RC_decodep10pemtxt, &RC_decodep10pemtxtA}};
#ifndef _WIN32
        const char* ours = std::getenv("CERTPICK_BENCH_OURS");
        // An empty variable counts as unset.
        if (ours && *ours) found[0] = loadLibrary("ours", ours);
        const char* path = std::getenv("CERTPICK_BENCH_BASELINE");
        if (path && *path) found.push_back(loadLibrary("baseline", path));
#endif
        return found;
    }();
    return all;
}

void printAgainstBaseline(const Medians& m) {
    bool header = false;
    for (const Case& c : cases()) {
        if (c.impl != "ours") continue;
        const double ours = m.get(c.subject, c.input, "ours");
        const double baseline = m.get(c.subject, c.input, "baseline");
        // Also keeps the division below from a zero divisor.
        if (ours <= 0 || baseline <= 0) continue;
        if (!header) {
            std::printf("\nAgainst the baseline build (median ns per call; ours/baseline above 1 is slower)\n");
            std::printf("%-22s %-24s %12s %12s %14s\n", "subject", "input", "ours ns", "baseline ns", "ours/baseline");
            header = true;
        }
        // For example, 150 ns against 120 ns prints 1.250.
        std::printf("%-22s %-24s %12.1f %12.1f %14.3f\n", c.subject.c_str(), c.input.c_str(), ours, baseline,
                    ours / baseline);
    }
}

}  // namespace bench
