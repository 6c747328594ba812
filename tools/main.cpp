// certpick: shows what the library reads from certificates and certificate
// requests, using only its public exports, and where its fixed rules read
// less than, or other than, a full reading of the same octets.
//
//   certpick [options] FILE...        the readable table of each input
//   certpick --json [options] FILE... one JSON object per input and line
//   certpick --item N|NAME FILE...    one item's value alone, for scripts
//   certpick --audit [--json] FILE... the audit, with a count per kind
//
// FILE is a DER or PEM certificate or request, or "-" for standard input; a
// file of several PEM blocks (a CA bundle) is read block by block, each
// block handed on as soon as it is read; --jobs spreads the inputs over
// threads.
// Exit status: 0 success; 1 an input could not be read (a certificate that
// does not hold the whole element its first header states is one), or the
// library reported a failure for it; 2 a usage error.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "report.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace inspect;

const char USAGE[] =
    "usage: certpick [--json | --item N|NAME | --audit] [--utf8] [--all]\n"
    "                [--serial-form raw|upper|lower] [--at YYMMDDHHMMSS] [--jobs N]\n"
    "                FILE...\n"
    "  FILE            a DER or PEM certificate or certificate request, or - for\n"
    "                  standard input; every PEM block of a file is read\n"
    "  --json          one JSON object per input, one per line\n"
    "  --item N|NAME   print one item's value alone (a number, or a constant\n"
    "                  such as ITEM_SUBJECT_COMMON_NAME)\n"
    "  --audit         list where the library's fixed rules read less than a\n"
    "                  full reading, and count the findings per kind\n"
    "  --utf8          text items as UTF-8 instead of the ANSI code page\n"
    "  --all           list absent items too\n"
    "  --serial-form   the serial number's form (default upper)\n"
    "  --at            test the validity period at this moment instead of now\n"
    "  --jobs N        inspect on N threads (default: one per core); the output\n"
    "                  is the same, in input order\n"
    "  --version       print the library's version\n"
    "  --help          print this text\n"
    "exit status: 0 success, 1 an input could not be read or the library\n"
    "reported a failure for it, 2 a usage error\n"
    "A certificate must hold the whole element its first header states: a\n"
    "shorter one (\"truncated: the element claims N octets, the input holds M\")\n"
    "or one of indefinite length is an input that cannot be read.\n";

int usageError(const std::string& why) {
    std::fprintf(stderr, "certpick: %s\n%s", why.c_str(), USAGE);
    return 2;
}

// A thread count from 1 to 1024, or 0.
unsigned jobCount(const char* s) {
    const size_t n = std::strlen(s);
    if (n == 0 || n > 4) return 0;
    for (size_t i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return 0;
    const unsigned jobs = static_cast<unsigned>(std::atoi(s));
    return jobs <= 1024 ? jobs : 0;
}

bool isMoment(const char* s) {
    if (std::strlen(s) != 12) return false;
    for (int i = 0; i < 12; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
#ifdef _WIN32
    // Values go out octet for octet, and lines end in a line feed alone, as
    // on every other platform.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Options options;
    bool json = false, audit = false;
    const ItemInfo* item = nullptr;
    unsigned jobs = std::thread::hardware_concurrency();
    if (jobs == 0) jobs = 1;
    if (jobs > 1024) jobs = 1024;
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("certpick %d.%d.%d\n", CERTPICK_VERSION_MAJOR, CERTPICK_VERSION_MINOR, CERTPICK_VERSION_PATCH);
            return 0;
        } else if (arg == "--utf8") {
            options.utf8 = true;
        } else if (arg == "--all") {
            options.all = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--audit") {
            audit = true;
        } else if (arg == "--at") {
            if (!hasValue || !isMoment(argv[i + 1])) return usageError("--at wants twelve digits YYMMDDHHMMSS");
            options.at = argv[++i];
        } else if (arg == "--jobs") {
            jobs = hasValue ? jobCount(argv[++i]) : 0;
            if (jobs == 0) return usageError("--jobs wants a number of threads from 1 to 1024");
        } else if (arg == "--serial-form") {
            const std::string form = hasValue ? argv[++i] : "";
            if (form == "raw") options.serialForm = SERIAL_FORM_RAW;
            else if (form == "upper") options.serialForm = SERIAL_FORM_HEX_UPPER;
            else if (form == "lower") options.serialForm = SERIAL_FORM_HEX_LOWER;
            else return usageError("--serial-form wants raw, upper or lower");
        } else if (arg == "--item") {
            if (!hasValue) return usageError("--item wants an item number or constant name");
            item = itemByName(argv[++i]);
            if (!item) return usageError(std::string("no item ") + argv[i] + " (see --help; names as in certpick.h)");
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (paths.empty()) return usageError("no input given");
    if (item && (json || audit))
        return usageError("--item, --json and --audit exclude each other (but --audit --json)");

    AuditTally tally;
    const Mode mode{json, audit, item};
    const int status = inspectPaths(paths, mode, options, jobs, &tally);
    if (audit) {
        if (json) printAuditSummaryJson(tally);
        else printAuditSummaryText(tally);
    }
    return status;
}
