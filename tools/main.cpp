// certpick: shows what the library reads from certificates and certificate
// requests, using only its public exports, and where its fixed rules read
// less than, or other than, a full reading of the same octets.
//
//   certpick [options] FILE...        the readable table of each input
//   certpick --json [options] FILE... one JSON object per input and line
//   certpick --item N|NAME FILE...    one item's value alone, for scripts
//   certpick --audit [--json] FILE... the audit, with a count per kind
//   certpick --csv [--fields LIST] FILE...  one CSV row per input
//   certpick --chain FILE...          the certificates as one chain
//   certpick --diff A B               two inputs compared field by field
//   certpick --list-items             every item the library answers
//
// FILE is a DER or PEM certificate or request, or "-" for standard input
// (also when no FILE is given and standard input is not a terminal); a
// file of several PEM blocks (a CA bundle) is read block by block, each
// block handed on as soon as it is read; --jobs spreads the inputs over
// threads.
// Exit status: 0 success; 1 an input could not be read (a certificate that
// does not hold the whole element its first header states is one), or the
// library reported a failure for it; 2 a usage error; 3 with
// --expires-within, a certificate that expires within the days given (when
// no input failed). --diff: 0 the same, 1 different, 2 trouble.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "chain.h"
#include "dates.h"
#include "report.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace inspect;

const char USAGE[] =
    "usage: certpick [MODE] [OPTION]... [FILE]...\n"
    "Shows what the certpick library reads from certificates and certificate\n"
    "requests. FILE is a DER or PEM certificate or request, or - for standard\n"
    "input (read when no FILE is given and standard input is not a terminal);\n"
    "every PEM block of a file is an input of its own (bundle.pem#3).\n"
    "\n"
    "Modes (without one: the readable table of each input)\n"
    "  --json              one JSON object per input and line; an input that\n"
    "                      failed gives {\"input\":...,\"error\":{\"reason\",\"result\",\"stage\"}}\n"
    "                        certpick --json bundle.pem\n"
    "  --item ITEM         one item's value per input and line, empty where it is\n"
    "                      absent; ITEM is a number, a constant with or without\n"
    "                      ITEM_ in any case, or a label as --list-items shows\n"
    "                        certpick --item subject_common_name bundle.pem\n"
    "  --list-items        every item: number, constant, label, value type\n"
    "                        certpick --list-items\n"
    "  --audit             where the library's fixed rules read less than a full\n"
    "                      reading, and a count per kind (--json: as JSON lines)\n"
    "                        certpick --audit --json bundle.pem\n"
    "  --csv               a header row, then one row per input (RFC 4180)\n"
    "                        certpick --csv bundle.pem > bundle.csv\n"
    "  --chain             the certificates in order, which one issued which, and\n"
    "                      whether the chain is in order, whole, and ends at a\n"
    "                      self-issued root\n"
    "                        certpick --chain fullchain.pem\n"
    "  --diff A B          two certificates or requests field by field\n"
    "                        certpick --diff old.pem new.pem\n"
    "\n"
    "Options\n"
    "  --with-names        --item: each line begins with its input's name and ':'\n"
    "                        certpick --item 27 --with-names a.pem b.pem\n"
    "  --fields LIST       --csv: the columns, comma-separated: input, form, type,\n"
    "                      result, error, subject, issuer, serial, notBefore,\n"
    "                      notAfter, notBeforeEncoded, notAfterEncoded, daysLeft,\n"
    "                      key, signatureAlgorithm, sha1, sha256, keyUsage,\n"
    "                      extensions, validity, or items as --item takes them\n"
    "                        certpick --csv --fields=input,notAfter,daysLeft,27 *.pem\n"
    "  --expires-within DAYS  exit status 3 when a certificate expires within DAYS\n"
    "                      days of the moment, or the moment is outside its period\n"
    "                        certpick --expires-within 30 --item 27 bundle.pem\n"
    "  --color[=WHEN]      the validity line coloured by the days left: auto (on a\n"
    "                      terminal, unless NO_COLOR is set; the default), always\n"
    "                      (--color alone) or never\n"
    "                        certpick --color=always cert.pem | less -R\n"
    "  --utf8              text items in UTF-8 instead of the ANSI code page\n"
    "                        certpick --utf8 --item 27 cert.pem\n"
    "  --all               list absent items too\n"
    "                        certpick --all cert.pem\n"
    "  --serial-form FORM  the serial number raw, upper or lower (default upper);\n"
    "                      raw octets are shown in hexadecimal too\n"
    "                        certpick --item 1 --serial-form lower cert.pem\n"
    "  --at YYMMDDHHMMSS   the moment (UTC) of the validity verdict, the days\n"
    "                      left and --expires-within, instead of now\n"
    "                        certpick --at 300101000000 cert.pem\n"
    "  --jobs N            inspect on N threads (default one per core); the output\n"
    "                      is the same, in input order\n"
    "                        certpick --jobs 4 --json bundle.pem\n"
    "  --version           print the library's version\n"
    "                        certpick --version\n"
    "  --help, -h          print this text\n"
    "                        certpick --help\n"
    "An option's value follows it, or is joined to it by '=' (--item=27).\n"
    "\n"
    "Dates are in UTC (RFC 3339); days left count whole days to notAfter.\n"
    "Item 59 (subjectAltName iPAddress) is raw octets, the 4 or 16 of the\n"
    "address, shown in its text form; a request record's ipAddress field holds\n"
    "the same raw octets and a zero octet, with no length (the entry list has it).\n"
    "A certificate must hold the whole element its first header states: a\n"
    "shorter one (\"truncated: the element claims N octets, the input holds M\")\n"
    "or one of indefinite length is an input that cannot be read.\n"
    "Exit status: 0 success; 1 an input could not be read or the library\n"
    "reported a failure for it; 2 a usage error; 3 with --expires-within, a\n"
    "certificate expires within DAYS (when no input failed). --diff: 0 the\n"
    "same, 1 different, 2 trouble.\n";

// One line that says what is wrong, and where to look.
int usageError(const std::string& why) {
    std::fprintf(stderr, "certpick: %s\nTry 'certpick --help' for more information.\n", why.c_str());
    return 2;
}

// A number of one to `width` (at most 18) decimal digits, or -1.
int64_t number(const char* s, size_t width) {
    const size_t n = std::strlen(s);
    if (n == 0 || n > width) return -1;
    int64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

bool isMoment(const char* s) {
    int64_t seconds;
    return number(s, 12) >= 0 && std::strlen(s) == 12 && momentSeconds(s, &seconds);
}

bool isTerminal(std::FILE* f) {
#ifdef _WIN32
    return _isatty(_fileno(f)) != 0;
#else
    return isatty(fileno(f)) != 0;
#endif
}

// --color=auto: standard output is a terminal that shows colours, and
// NO_COLOR is not set to a value.
bool colourOnTerminal() {
    const char* no = std::getenv("NO_COLOR");
    if ((no && *no) || !isTerminal(stdout)) return false;
#ifdef _WIN32
    // A console shows the escape sequences once asked to.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(out, &mode) && SetConsoleMode(out, mode | 0x0004 /* virtual terminal processing */);
#else
    return true;
#endif
}

void listItems() {
    for (const ItemInfo& info : itemList())
        std::printf("%3d  %-34s %-37s %s\n", info.item, info.constant, info.label, kindName(info.kind));
}

// The hint beside a name that is no item: the labels that hold it.
std::string unknownItem(const std::string& name) {
    std::string why = "no item " + name;
    const std::vector<const ItemInfo*> similar = itemsNaming(name, 4);
    for (size_t i = 0; i < similar.size(); ++i)
        why += std::string(i ? ", " : " (did you mean ") + "'" + similar[i]->label + "' (" + std::to_string(similar[i]->item) +
               ")" + (i + 1 == similar.size() ? "?)" : "");
    return why + "; certpick --list-items lists them";
}

enum Takes { NO_VALUE, VALUE, OPTIONAL_VALUE };

// An option of the command line and whether a value goes with it.
struct CommandOption {
    const char* name;
    Takes takes;
};

const CommandOption OPTIONS[] = {
    {"--help", NO_VALUE},       {"--version", NO_VALUE},     {"--json", NO_VALUE},
    {"--audit", NO_VALUE},      {"--csv", NO_VALUE},         {"--chain", NO_VALUE},
    {"--diff", NO_VALUE},       {"--list-items", NO_VALUE},  {"--with-names", NO_VALUE},
    {"--utf8", NO_VALUE},       {"--all", NO_VALUE},         {"--item", VALUE},
    {"--fields", VALUE},        {"--expires-within", VALUE}, {"--serial-form", VALUE},
    {"--at", VALUE},            {"--jobs", VALUE},           {"--color", OPTIONAL_VALUE},
};

const CommandOption* optionNamed(const std::string& name) {
    for (const CommandOption& o : OPTIONS)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
#ifdef _WIN32
    // Values go out octet for octet, and lines end in a line feed alone, as
    // on every other platform.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
#if defined(__GLIBC__)
    // The heap keeps the room it has taken for the rest of the run: inputs
    // are read, inspected and dropped one after another, on many threads at
    // once, and handing room back to the system after an input (to take it
    // again for the next) costs every thread the system's work on its pages.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    // Into a file or a pipe, output goes out in large writes: a JSON line
    // is several kilobytes. A stream's reader flushes before it waits for
    // more input, so lines still leave as their inputs arrive.
    static char outputBuffer[1 << 16];
    if (!isTerminal(stdout)) std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    Options options;
    bool json = false, audit = false, csv = false, chain = false, diff = false, list = false, withNames = false;
    const ItemInfo* item = nullptr;
    std::string colour = "auto";
    std::vector<Column> columns;
    bool fieldsGiven = false;
    unsigned jobs = std::thread::hardware_concurrency();
    if (jobs == 0) jobs = 1;
    if (jobs > 1024) jobs = 1024;
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // --name, --name=value, or --name value for an option that takes one.
        const size_t equals = arg.compare(0, 2, "--") == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg == "-h" ? "--help" : arg.substr(0, equals);
        const CommandOption* option = optionNamed(name);
        if (!option) return usageError("unknown option " + name);
        const char* value = nullptr;
        if (equals != std::string::npos) {
            if (option->takes == NO_VALUE) return usageError("option " + name + " takes no value");
            value = argv[i] + equals + 1;
        } else if (option->takes == VALUE && i + 1 < argc) {
            value = argv[++i];
        }
        if (name == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (name == "--version") {
            std::printf("certpick %d.%d.%d\n", CERTPICK_VERSION_MAJOR, CERTPICK_VERSION_MINOR, CERTPICK_VERSION_PATCH);
            return 0;
        } else if (name == "--utf8") {
            options.utf8 = true;
        } else if (name == "--all") {
            options.all = true;
        } else if (name == "--json") {
            json = true;
        } else if (name == "--audit") {
            audit = true;
        } else if (name == "--csv") {
            csv = true;
        } else if (name == "--chain") {
            chain = true;
        } else if (name == "--diff") {
            diff = true;
        } else if (name == "--list-items") {
            list = true;
        } else if (name == "--with-names") {
            withNames = true;
        } else if (name == "--at") {
            if (!value || !isMoment(value)) return usageError("--at wants twelve digits YYMMDDHHMMSS of a date and time");
            options.at = value;
        } else if (name == "--jobs") {
            const int64_t n = value ? number(value, 4) : -1;
            if (n < 1 || n > 1024) return usageError("--jobs wants a number of threads from 1 to 1024");
            jobs = static_cast<unsigned>(n);
        } else if (name == "--expires-within") {
            const int64_t n = value ? number(value, 6) : -1;
            if (n < 0) return usageError("--expires-within wants a number of days from 0 to 999999");
            options.expiresWithin = n;
        } else if (name == "--color") {
            colour = value ? value : "always";
            if (colour != "auto" && colour != "always" && colour != "never")
                return usageError("--color wants auto, always or never");
        } else if (name == "--serial-form") {
            const std::string form = value ? value : "";
            if (form == "raw") options.serialForm = SERIAL_FORM_RAW;
            else if (form == "upper") options.serialForm = SERIAL_FORM_HEX_UPPER;
            else if (form == "lower") options.serialForm = SERIAL_FORM_HEX_LOWER;
            else return usageError("--serial-form wants raw, upper or lower");
        } else if (name == "--item") {
            if (!value || !*value) return usageError("--item wants an item number, constant or label");
            item = itemByName(value);
            if (!item) return usageError(unknownItem(value));
        } else if (name == "--fields") {
            if (!value || !*value) return usageError("--fields wants a comma-separated list of fields or items");
            fieldsGiven = true;
            const std::string list = value;
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                Column column;
                if (!columnOf(list.substr(at, comma - at), &column))
                    return usageError("no field or item " + list.substr(at, comma - at) + " (see --help)");
                columns.push_back(column);
                at = comma + 1;
            }
        }
    }
    const int modes = (json && !audit) + audit + (item != nullptr) + csv + chain + diff + list;
    if (modes > 1)
        return usageError("--json, --item, --audit, --csv, --chain, --diff and --list-items exclude each other "
                          "(but --audit --json)");
    if (withNames && !item) return usageError("--with-names goes with --item");
    if (fieldsGiven && !csv) return usageError("--fields goes with --csv");
    if (diff && options.expiresWithin >= 0) return usageError("--expires-within does not go with --diff");
    if (list) {
        if (!paths.empty()) return usageError("--list-items takes no FILE");
        listItems();
        return 0;
    }
    if (diff && paths.size() != 2) return usageError("--diff wants two FILEs, A and B");
    if (paths.empty()) {
        if (isTerminal(stdin)) return usageError("no input given");
        paths.push_back("-");
    }
    int64_t moment = static_cast<int64_t>(std::time(nullptr));
    if (!options.at.empty()) momentSeconds(options.at, &moment);
    options.moment = moment;
    options.color = colour == "always" || (colour == "auto" && colourOnTerminal());

    if (diff) return diffInputs(paths[0], paths[1], options);
    if (chain) return printChain(paths, options);
    if (csv && !fieldsGiven)
        for (const char* name : defaultColumns()) columns.push_back({name});
    if (csv) printCsvHeader(columns);

    AuditTally tally;
    Mode mode{json, audit, item};
    mode.withNames = withNames;
    if (csv) mode.csv = &columns;
    const int status = inspectPaths(paths, mode, options, jobs, &tally);
    if (audit) {
        if (json) printAuditSummaryJson(tally);
        else printAuditSummaryText(tally);
    }
    return status;
}
