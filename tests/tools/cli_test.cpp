// The inspector binary as scripts run it: every failure line and exit
// status, standard input, several PEM blocks, its JSON parsed by Python's
// json module, and its table beside OpenSSL's reading of a few CA-bundle
// certificates.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base64_text.h"
#include "ca_bundle.h"
#include "certpick.h"
#include "der_builder.h"
#include "der_mutator.h"

namespace {

struct Outcome {
    // Stays -1 when the process could not be started or did not exit by itself, so it matches no
    // status that a test expects.
    int status = -1;
    std::string out, err;
};

std::string readAll(const std::string& path) {
    // A file that cannot be opened reads as an empty string, without an error of its own; a test
    // then fails on the missing text.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Each test runs in a process of its own, many at once: the files of one
// carry its process number.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "certpick_tools_" + std::to_string(getpid()) + "_" + name;
}

std::string writeTemp(const std::string& name, const std::string& contents) {
    const std::string path = tempPath(name);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the path is handed to another process.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

// Runs a shell command: its standard output and exit status.
Outcome shell(const std::string& command) {
    Outcome run;
    // Only standard output comes through the pipe. What the command writes to standard error goes
    // to the test's own unless the command redirects it, as both callers do.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, n);
    // The output is read to its end before this call, because a command that fills the pipe would
    // otherwise block while the test waits for it to exit.
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// Runs the inspector with arguments (already quoted for the shell) in the C locale.
Outcome inspector(const std::string& args) {
    const std::string errPath = tempPath("stderr");
    // The arguments are pasted in unquoted, so a case may carry a redirection such as ">
    // /dev/null" or "< file", and a path with a space would split. The shell truncates the error
    // file on each run, so one name serves a whole test.
    Outcome run = shell("LC_ALL=C " + std::string(CERTPICK_INSPECTOR) + " " + args + " 2>" + errPath);
    run.err = readAll(errPath);
    return run;
}

const std::string SAMPLES = std::string(CERTPICK_SOURCE_DIR) + "/samples/";

// Runs a Python script with arguments: its standard output and status.
Outcome python(const std::string& script, const std::string& args) {
    // Standard error is merged into the output, so a failed assertion's traceback shows up in
    // `out` and `err` stays empty.
    return shell("python3 " + script + " " + args + " 2>&1");
}

std::string pem(const std::string& label, const fixture::Bytes& der) {
    const std::string b64 = fixture::encodeBase64Text(der);
    std::string text = "-----BEGIN " + label + "-----\n";
    // PEM has 64 Base64 characters to a line. The last line takes what remains, so 100 characters
    // give lines of 64 and 36.
    for (size_t i = 0; i < b64.size(); i += 64) text += b64.substr(i, 64) + "\n";
    return text + "-----END " + label + "-----\n";
}

// A PEM bundle of the first CA bundle certificates, just past `octets` of
// text, written to a temporary file of that name.
std::string bundleFile(const std::string& name, size_t octets) {
    std::string text;
    for (const fixture::Bytes& der : fixture::caBundleCertificates()) {
        text += pem("CERTIFICATE", der);
        // Checked after a block is added, so the text holds whole blocks only and passes the limit
        // by less than one block. A bundle smaller than the limit is taken entire.
        if (text.size() > octets) break;
    }
    return writeTemp(name, text);
}

struct FailureCase {
    const char* name;
    std::string args;
    int status;
    // Left empty for usage errors (status 2), whose text is checked by its shape instead.
    std::string line;  // the whole standard error
};

TEST(Inspector, EveryFailureHasOneLineAndItsStatus) {
    fixture::CertFields malformedIssuer;
    // The issuer's SET holds an INTEGER where a SEQUENCE of type and value belongs. The
    // certificate around it is still well formed, so the failure comes from the name and not from
    // the outer reading.
    malformedIssuer.issuer = fixture::seq({fixture::tlv(0x31, {fixture::integer({0x01})})});
    const std::string badName = writeTemp("bad_name.der", [&] {
        const fixture::Bytes der = fixture::certificate(malformedIssuer);
        return std::string(der.begin(), der.end());
    }());
    const std::string random = writeTemp("random.bin", std::string("\x17\x9c\x01\xfe random octets \xff", 20));
    const std::string unclosed =
        writeTemp("unclosed.pem", pem("CERTIFICATE", fixture::certificate({})).substr(0, 120));
    const std::string empty = writeTemp("empty.der", "");
    const std::string badBase64 = writeTemp("bad64.pem", "-----BEGIN CERTIFICATE-----\nMII*\n-----END CERTIFICATE-----\n");
    // Certificates whose octets do not hold the element their first header
    // states: the outer length claims more, a four-octet length of 2^31
    // (which wraps getcertlen), the indefinite form.
    const std::string claimsMore = writeTemp("claims_more.der", std::string("\x30\x82\x01\x00\x30\x03\x02\x01\x01", 9));
    // The length 80 00 00 00 is 2147483648; with the 6 octets of the header the claim is
    // 2147483654, while the input holds 8.
    const std::string wraps = writeTemp("wraps.der", std::string("\x30\x84\x80\x00\x00\x00\x30\x00", 8));
    const std::string indefinite =
        writeTemp("indefinite.der", std::string("\x30\x80\x30\x02\x05\x00\x30\x02\x06\x00\x03\x01\x00\x00\x00", 15));
    const std::string claim260 = ": truncated: the element claims 260 octets, the input holds 9\n";
    // /proc/self/mem can be opened but reading it from the start fails, which reaches the read
    // error and not the open error. The date 301301000000 has its twelve digits but a month 13, so
    // it passes a count of digits and must be refused as a date.
    const std::vector<FailureCase> CASES = {
        {"missing file", "/nonexistent/x.pem", 1, "certpick: /nonexistent/x.pem: no such file\n"},
        {"a directory", SAMPLES, 1, "certpick: " + SAMPLES + ": is a directory\n"},
        {"a file whose reading fails", "/proc/self/mem", 1, "certpick: /proc/self/mem: cannot be read (Input/output error)\n"},
        {"random octets", random, 1, "certpick: " + random + ": neither a certificate nor a request\n"},
        {"an empty file", empty, 1, "certpick: " + empty + ": empty: neither a certificate nor a request\n"},
        {"PEM without END line", unclosed, 1, "certpick: " + unclosed + ": PEM block 1 (CERTIFICATE) has no END line\n"},
        {"PEM of a private key", SAMPLES + "keys/ca.key", 1,
         "certpick: " + SAMPLES + "keys/ca.key: PEM block 1 is a PRIVATE KEY, neither a certificate nor a request\n"},
        {"PEM with a character outside Base64", badBase64, 1,
         "certpick: " + badBase64 + ": PEM block 1 does not decode: 12 (a character outside the Base64 alphabet)\n"},
        {"the library rejects the issuer", badName, 1,
         "certpick: " + badName + ": the library cannot read the certificate: GetCertInfo 43 (distinguished name: malformed DER)\n"},
        {"--item on a rejected certificate", "--item 27 " + badName, 1,
         "certpick: " + badName + ": the library reports 43 (distinguished name: malformed DER)\n"},
        {"--json on a rejected certificate", "--json " + badName + " > /dev/null", 1,
         "certpick: " + badName + ": the library reports 43 (distinguished name: malformed DER)\n"},
        {"--audit on a rejected certificate", "--audit " + badName, 1,
         "certpick: " + badName + ": the library cannot read the certificate: 43 (distinguished name: malformed DER)\n"},
        {"a certificate that claims more than the file holds", claimsMore, 1, "certpick: " + claimsMore + claim260},
        {"--all on it", "--all " + claimsMore, 1, "certpick: " + claimsMore + claim260},
        {"--json on it", "--json " + claimsMore + " > /dev/null", 1, "certpick: " + claimsMore + claim260},
        {"--audit on it", "--audit " + claimsMore + " > /dev/null", 1, "certpick: " + claimsMore + claim260},
        {"--item on it", "--item 27 " + claimsMore, 1, "certpick: " + claimsMore + claim260},
        {"a four-octet length of 2^31", wraps, 1,
         "certpick: " + wraps + ": truncated: the element claims 2147483654 octets, the input holds 8\n"},
        {"the indefinite form", "--json " + indefinite, 1,
         "certpick: " + indefinite + ": indefinite length: the first header (length octet 0x80) states no size\n"},
        {"unknown option", "--frobnicate x", 2, ""},
        {"--at without twelve digits", "--at 2401 " + SAMPLES + "sample-cert.pem", 2, ""},
        {"--serial-form of another kind", "--serial-form octal " + SAMPLES + "sample-cert.pem", 2, ""},
        {"--item without a value", "--item", 2, ""},
        {"--item and --json together", "--json --item 27 " + SAMPLES + "sample-cert.pem", 2, ""},
        {"--at of no date", "--at 301301000000 " + SAMPLES + "sample-cert.pem", 2, ""},
        {"--diff with three files", "--diff " + SAMPLES + "sample-cert.pem " + SAMPLES + "sample-ca.pem " + badName, 2, ""},
        {"--color=value of another kind", "--color=sometimes " + SAMPLES + "sample-cert.pem", 2, ""},
    };
    for (const FailureCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const Outcome run = inspector(c.args);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 2) {
            // One line that says what is wrong, and the hint.
            const std::string hint = "\nTry 'certpick --help' for more information.\n";
            EXPECT_EQ(run.err.compare(0, 10, "certpick: "), 0) << run.err;
            // Stops here if the text is too short, since the subtraction in the next line would
            // wrap around and make substr throw.
            ASSERT_GT(run.err.size(), hint.size()) << run.err;
            EXPECT_EQ(run.err.substr(run.err.size() - hint.size()), hint) << run.err;
            // The hint starts with a line feed, so the first line feed of the whole text must be
            // the one that opens it. A message spread over two lines would put one earlier.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - hint.size()) << run.err;
            EXPECT_EQ(run.out, "");
        } else {
            // Compares the entire standard error, so a second line or a stray warning fails the
            // case as well.
            EXPECT_EQ(run.err, c.line);
        }
    }
}

TEST(Inspector, HelpAndVersionExitZero) {
    const Outcome help = inspector("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, 16, "usage: certpick "), 0);
    const Outcome version = inspector("--version");
    EXPECT_EQ(version.status, 0);
    // Built from the version macros, so a new version number needs no change here.
    EXPECT_EQ(version.out, "certpick " + std::to_string(CERTPICK_VERSION_MAJOR) + "." +
                               std::to_string(CERTPICK_VERSION_MINOR) + "." + std::to_string(CERTPICK_VERSION_PATCH) +
                               "\n");
}

TEST(Inspector, StandardInputAndTheFileGiveTheSameTable) {
    // The fixed time keeps the days left equal in both runs; with the clock, a run on either side
    // of a day's boundary could differ.
    const Outcome file = inspector("--at 300101000000 " + SAMPLES + "sample-cert.der");
    const Outcome input = inspector("--at 300101000000 - < " + SAMPLES + "sample-cert.der");
    ASSERT_EQ(file.status, 0);
    ASSERT_EQ(input.status, 0);
    const size_t body = file.out.find('\n');
    EXPECT_EQ(input.out.compare(0, 2, "-:"), 0);
    // The first line names the input, the path in one run and "-" in the other, so the comparison
    // starts at the first line feed.
    EXPECT_EQ(input.out.substr(input.out.find('\n')), file.out.substr(body));
}

TEST(Inspector, ItemsForScripts) {
    struct Case {
        std::string args;
        std::string out;
    };
    const std::string cert = SAMPLES + "sample-cert.pem";
    // The key usage 40960 is 0xA000: digitalSignature is the top bit of 16 (32768) and
    // keyEncipherment the third (8192). An item that the certificate lacks, such as the title,
    // prints an empty line and is no failure, so a script reading several items keeps its line
    // count.
    const std::vector<Case> CASES = {
        {"--item ITEM_SUBJECT_COMMON_NAME " + cert, "www.example.com\n"},
        {"--item 27 " + cert, "www.example.com\n"},
        {"--item ITEM_SUBJECT_ORG_UNIT_LIST+2 " + cert, "Quality Assurance\n"},
        {"--item ITEM_VERSION " + cert, "3\n"},
        {"--item ITEM_KEY_USAGE " + cert, "40960\n"},
        {"--item 1 " + cert, "1A2B3C4D5E6F\n"},
        {"--item 1 --serial-form lower " + cert, "1a2b3c4d5e6f\n"},
        {"--item 1 --serial-form raw " + cert, "1A2B3C4D5E6F\n"},
        {"--item ITEM_SUBJECT_KEY_ID " + cert, "EADF4FE39CE4518E0762E8E74BBB5B0D2ECE21F0\n"},
        {"--item ITEM_SUBJECT_TITLE " + cert, "\n"},
        {"--item subject_common_name " + cert, "www.example.com\n"},
        {"--item Item_Subject_Common_Name " + cert, "www.example.com\n"},
        {"--item 'subject commonname' " + cert, "www.example.com\n"},
        {"--item='subjectAltName dNSNames' " + SAMPLES + "sample-request.pem", "client.example.com;alt.example.com\n"},
        {"--item 33 --with-names " + cert + " " + SAMPLES + "sample-ca.pem",
         cert + ":admin@example.com\n" + SAMPLES + "sample-ca.pem:\n"},
        {"--item ITEM_SAN_IP_ADDRESS " + SAMPLES + "sample-request.pem", "198.51.100.7\n"},
        {"--item ITEM_SUBJECT_COMMON_NAME " + cert + " " + SAMPLES + "sample-ca.pem " + SAMPLES + "sample-request.pem",
         "www.example.com\ncertpick Sample CA\nclient.example.com\n"},
    };
    for (const Case& c : CASES) {
        const Outcome run = inspector(c.args);
        EXPECT_EQ(run.status, 0) << c.args;
        EXPECT_EQ(run.out, c.out) << c.args;
        EXPECT_EQ(run.err, "") << c.args;
    }
}

// Python's json module parses every line and checks the stable keys.
TEST(Inspector, JsonParsesWithStableKeys) {
    if (fixture::caBundleCertificates().empty()) GTEST_SKIP() << "no CA bundle";
    const std::string out = tempPath("out.json");
    const std::string bundle = bundleFile("three.pem", 5000);
    // Inputs that fail have their line too, in input order.
    const std::string garbage = writeTemp("garbage.bin", std::string("\x01\x02 not DER", 10));
    // The order of the inputs matters: the script finds the two failures at places 2 and 3, and
    // once they are removed the bundle's first block is at place 2.
    const Outcome run = inspector("--json --at 300101000000 " + SAMPLES + "sample-cert.pem " + SAMPLES +
                                  "sample-request.pem /nonexistent/x.pem " + garbage + " " + bundle + " > " + out);
    // Two inputs fail, so the status is 1 although the others are rendered; the script then checks
    // that the output is complete all the same.
    ASSERT_EQ(run.status, 1) << run.err;
    // The days left count whole days from 2030-01-01: the years 2030 to 2034 give 1826 (2032 is a
    // leap year), 1 January to 31 May 2035 another 150, together 1976, and the remaining 23:59:59
    // is dropped. The encoded time is compared as a suffix, so 350531235959 matches the digits
    // 20350531235959 and a four-digit year matches too. The raw string ends at the first closing
    // parenthesis followed by a quotation mark, so the script must not contain that pair.
    const std::string check = writeTemp("check.py", R"(
import json, re, sys
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
assert lines[-1] == '', lines[-1]
objects = [json.loads(line) for line in lines[:-1]]
assert len(objects) >= 6, len(objects)
missing, garbage = objects[2], objects[3]
assert missing == {'input': '/nonexistent/x.pem', 'error': {'reason': 'no such file', 'result': 0, 'stage': 'input'}}, missing
assert garbage['input'] == sys.argv[2] and garbage['error']['stage'] == 'input', garbage
assert garbage['error']['reason'] == 'neither a certificate nor a request', garbage
del objects[2:4]
cert, request = objects[0], objects[1]
for o in objects:
    for key in ('input', 'form', 'type', 'result', 'sha1', 'sha256', 'subject', 'key', 'items', 'extensions'):
        assert key in o, key
    for item in o['items']:
        assert isinstance(item['item'], int) and item['constant'].startswith('ITEM_'), item
        assert 'integer' in item or 'hex' in item or 'result' in item, item
assert cert['type'] == 'certificate' and request['type'] == 'request'
items = {i['constant']: i for i in cert['items']}
cn = items['ITEM_SUBJECT_COMMON_NAME']
assert (cn['item'], cn['asn1Type'], cn['text'], cn['hex']) == (27, 'UTF8String', 'www.example.com', b'www.example.com'.hex().upper()), cn
assert items['ITEM_SUBJECT_COUNTRY']['asn1Type'] == 'PrintableString'
assert items['ITEM_VERSION']['integer'] == 3
assert cert['keyUsage'] == ['digitalSignature', 'keyEncipherment'], cert['keyUsage']
assert cert['key'] == {'type': 'RSA', 'bits': 2048, 'algorithm': '1.2.840.113549.1.1.1'}, cert['key']
assert cert['signatureAlgorithm'] == {'oid': '1.2.840.113549.1.1.11', 'name': 'sha256WithRSAEncryption'}
extensions = {x['oid']: x for x in cert['extensions']}
def head(x): return {k: x[k] for k in ('oid', 'name', 'critical', 'readByLibrary')}
assert head(extensions['2.5.29.19']) == {'oid': '2.5.29.19', 'name': 'basicConstraints', 'critical': True, 'readByLibrary': True}
assert head(extensions['2.5.29.37']) == {'oid': '2.5.29.37', 'name': 'extKeyUsage', 'critical': False, 'readByLibrary': False}
assert extensions['2.5.29.19']['value'] == {'ca': False}
assert [p['name'] for p in extensions['2.5.29.37']['value']['purposes']] == ['serverAuth', 'clientAuth']
assert {'form': 'iPAddress', 'text': '192.0.2.10'} in extensions['2.5.29.17']['value']['names']
assert [(a['name'], a['location']['text']) for a in extensions['1.3.6.1.5.5.7.1.1']['value']['access']] == [('OCSP', 'http://ocsp.example.com/'), ('caIssuers', 'http://ca.example.com/sample-ca.crt')]
assert cert['envelope']['result'] == 0 and cert['modulus']['length'] == 256
assert cert['sha256'].startswith('92:E0:E5:BD'), cert['sha256']
ritems = {i['item']: i for i in request['items']}
assert ritems[58]['text'] == 'client.example.com;alt.example.com' and ritems[59]['text'] == '198.51.100.7'
assert objects[2]['input'].endswith('#1')
for o in objects:
    if o['type'] != 'certificate':
        continue
    for key in ('notBefore', 'notAfter'):
        assert re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ', o[key]), o[key]
        encoded = o[key + 'Encoded']
        digits = re.sub(r'\D', '', o[key])
        assert digits.endswith(encoded[:-1]), (o[key], encoded)
    assert isinstance(o['daysLeft'], int), o
assert (cert['notBefore'], cert['notAfter'], cert['notAfterEncoded']) == ('2025-06-01T00:00:00Z', '2035-05-31T23:59:59Z', '350531235959Z'), cert
assert cert['daysLeft'] == 1976, cert['daysLeft']
print('ok', len(objects))
)");
    const Outcome checked = python(check, out + " " + garbage);
    // The script prints "ok" only after its last assertion, so this also catches a script that
    // stopped early. On failure the traceback is in `out`.
    EXPECT_EQ(checked.out.compare(0, 3, "ok "), 0) << checked.out << checked.err;
    EXPECT_EQ(checked.status, 0);
}

// Python's csv module reads the rows back: the header, one row per input
// (a failed one with its error), fields with commas, quotation marks and
// a line feed quoted as RFC 4180 has it, every row ended by CR LF.
TEST(Inspector, CsvParsesWithPythonsCsvModule) {
    if (fixture::caBundleCertificates().empty()) GTEST_SKIP() << "no CA bundle";
    fixture::CertFields awkward;
    // One value carries the three things that force quoting in CSV: a quotation mark, a comma and
    // a line feed.
    awkward.subject = fixture::name({fixture::rdn("2.5.4.3", fixture::utf8("Quote \"q\", comma\nline"))});
    const std::string awkwardPath = writeTemp("awkward.der", [&] {
        const fixture::Bytes der = fixture::certificate(awkward);
        return std::string(der.begin(), der.end());
    }());
    // The larger limit gives more bundle rows than the JSON test has, and with them more names and
    // dates to be quoted and formatted.
    const std::string bundle = bundleFile("csv_bundle.pem", 20000);
    const std::string inputs = SAMPLES + "sample-cert.pem " + SAMPLES + "sample-request.pem " + awkwardPath +
                               " /nonexistent/x.pem " + bundle;
    const std::string defaults = tempPath("defaults.csv"), chosen = tempPath("chosen.csv");
    // Both runs end with 1 because of the missing file, which must still get its row.
    ASSERT_EQ(inspector("--csv --at 300101000000 " + inputs + " > " + defaults).status, 1);
    // The fields mix the table's own names, an item number and an item constant. The script
    // expects 27 to be headed ITEM_SUBJECT_COMMON_NAME, so a column has the same heading however
    // it was asked for.
    ASSERT_EQ(inspector("--csv --fields=input,subject,27,ITEM_SAN_DNS_NAMES,error " + inputs + " > " + chosen).status, 1);
    // The count of CR LF pairs must equal the count of parsed records, which shows that the line
    // feed within the awkward name was not turned into a pair. That name appears in two forms: the
    // subject column keeps the real line feed, while the item column shows it as the four
    // characters \x0A. Rows from the fifth on are the bundle's, where the days left may be
    // negative.
    const std::string check = writeTemp("check_csv.py", R"(
import csv, re, sys
def rows(path):
    data = open(path, 'rb').read().decode('utf-8')
    parsed = list(csv.reader(open(path, newline='', encoding='utf-8'), strict=True))
    # Every record ends in CR LF; the line feed inside a quoted field stands alone.
    assert data.endswith('\r\n') and data.count('\r\n') == len(parsed), (data.count('\r\n'), len(parsed))
    for row in parsed:
        assert len(row) == len(parsed[0]), row
    return parsed
header, *body = rows(sys.argv[1])
assert header == ['input', 'type', 'subject', 'issuer', 'serial', 'notBefore', 'notAfter', 'daysLeft', 'key',
                  'signatureAlgorithm', 'sha256', 'error'], header
assert len(body) >= 6, len(body)
byInput = {r[0]: dict(zip(header, r)) for r in body}
cert = byInput[sys.argv[3] + 'sample-cert.pem']
assert cert['subject'].startswith('C=DE, O=Example Org, OU=Engineering') and cert['serial'] == '1A2B3C4D5E6F', cert
assert (cert['notBefore'], cert['notAfter'], cert['daysLeft'], cert['error']) == ('2025-06-01T00:00:00Z', '2035-05-31T23:59:59Z', '1976', ''), cert
assert byInput[sys.argv[3] + 'sample-request.pem']['type'] == 'request'
assert byInput[sys.argv[4]]['subject'] == 'CN=Quote "q", comma\nline', byInput[sys.argv[4]]
missing = byInput['/nonexistent/x.pem']
assert missing['error'] == 'no such file' and missing['type'] == '', missing
for r in body[4:]:
    assert r[1] == 'certificate' and re.fullmatch(r'-?\d+', r[7]) and re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ', r[6]), r
header, *body = rows(sys.argv[2])
assert header == ['input', 'subject', 'ITEM_SUBJECT_COMMON_NAME', 'ITEM_SAN_DNS_NAMES', 'error'], header
assert body[1][3] == 'client.example.com;alt.example.com', body[1]
assert body[2][2] == 'Quote "q", comma\\x0Aline', body[2]
print('ok', len(body))
)");
    const Outcome checked = python(check, defaults + " " + chosen + " " + SAMPLES + " " + awkwardPath);
    EXPECT_EQ(checked.out.compare(0, 3, "ok "), 0) << checked.out << checked.err;
    EXPECT_EQ(checked.status, 0);
}

// Runs the inspector with its standard input, output and error on a
// terminal, NO_COLOR set to the value given or not at all.
Outcome onTerminal(const std::vector<std::string>& args, const char* noColor) {
    Outcome run;
    int terminal = -1;
    // The child gets the terminal as its standard input, output and error, so what it writes to
    // either of the last two arrives mixed in `out`, and `err` is left empty.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return run;
    if (pid == 0) {
        // Set in the child only, so the environment of the test process and of later cases stays
        // as it was. Without a value the variable is removed, since the test itself may have been
        // started with it.
        if (noColor) setenv("NO_COLOR", noColor, 1);
        else unsetenv("NO_COLOR");
        setenv("LC_ALL", "C", 1);
        // The pointers refer to the strings in `args`, which live until execv replaces the
        // process. The casts are there because execv takes non-const pointers, though it does not
        // change the text.
        std::vector<char*> argv = {const_cast<char*>(CERTPICK_INSPECTOR)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(CERTPICK_INSPECTOR, argv.data());
        // Reached only if execv fails. It leaves without the exit handlers and buffered output
        // that the child inherited from the test process.
        _exit(127);
    }
    char chunk[4096];
    // The terminal is read until read returns an error or 0; on Linux it fails once the child has
    // closed its side. This comes before waitpid, because a child with much to write would block
    // on a full terminal buffer and not exit.
    ssize_t n;
    while ((n = read(terminal, chunk, sizeof chunk)) > 0) run.out.append(chunk, static_cast<size_t>(n));
    int raw = 0;
    waitpid(pid, &raw, 0);
    close(terminal);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// On a terminal: no FILE is a usage error (standard input is not read),
// and --color=auto colours the validity line unless NO_COLOR has a value.
TEST(Inspector, OnATerminal) {
    const Outcome none = onTerminal({}, nullptr);
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.out.find("certpick: no input given"), std::string::npos) << none.out;
    // A terminal normally turns each line feed into CR LF, so the checks on this output look for
    // text within a line and not for its end.
    const std::vector<std::string> table = {"--at", "300101000000", SAMPLES + "sample-cert.pem"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* noColor;
        bool coloured;
    };
    const std::string always = "--color=always", never = "--color=never";
    // An empty NO_COLOR counts as not set, and an explicit --color=always wins over a NO_COLOR
    // that has a value.
    const std::vector<Case> CASES = {
        {"auto", table, nullptr, true},
        {"auto, NO_COLOR=1", table, "1", false},
        {"auto, NO_COLOR empty", table, "", true},
        {"never", {never, table[0], table[1], table[2]}, nullptr, false},
        {"always, NO_COLOR=1", {always, table[0], table[1], table[2]}, "1", true},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        const Outcome run = onTerminal(c.args, c.noColor);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("  validity     2025-06-01T00:00:00Z to 2035-05-31T23:59:59Z (UTC): 1976 days left"),
                  std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("\033[32m  validity ") != std::string::npos, c.coloured) << run.out;
        // Looks for an escape character anywhere, so an uncoloured run must be free of them
        // outside the validity line too.
        EXPECT_EQ(run.out.find('\033') != std::string::npos, c.coloured);
    }
}

// Lines of the pipe's end until `lines` line feeds have come, waiting at
// most a minute in all (a bound on a hung reader, not on its speed).
std::string readLines(int fd, size_t lines) {
    std::string got;
    // Only a wait of 100 ms without data is counted, so 600 of them make the minute, and a slow
    // writer that keeps sending does not use it up.
    for (int waited = 0; static_cast<size_t>(std::count(got.begin(), got.end(), '\n')) < lines && waited < 600;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            ++waited;
            continue;
        }
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // The end of the pipe or an error returns what has come so far; the caller's comparison
        // then shows what is missing.
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
    }
    return got;
}

// Standard input is read as it arrives: a block's value is written once
// the next block begins (which names the first "-#1"), while the writer
// still holds the pipe open, with one thread and with several.
TEST(Inspector, StandardInputIsAnsweredAsItArrives) {
    const std::string cert = readAll(SAMPLES + "sample-cert.pem"), ca = readAll(SAMPLES + "sample-ca.pem");
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // The child must close its copy of the writing end of its own input. While any copy is
            // open the pipe has no end, and the inspector would wait for more after the test has
            // closed its side.
            close(in[0]), close(in[1]), close(out[0]), close(out[1]);
            execl(CERTPICK_INSPECTOR, CERTPICK_INSPECTOR, "--item", "27", "--jobs", jobs, "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        // Once the test's copy is closed, the child's exit ends the output pipe, so readLines
        // returns at once instead of waiting out its minute.
        close(out[1]);
        // The BEGIN line has 28 characters with its line feed, so 30 take the third block two
        // characters into its Base64.
        const std::string first = cert + ca + ca.substr(0, 30);  // the third block begun, not ended
        ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
        // The second answer depends on the third block having begun, and the input is still open
        // here. A reader that waits for the end of its input would give nothing and run into the
        // time limit.
        EXPECT_EQ(readLines(out[0], 2), "www.example.com\ncertpick Sample CA\n");
        const std::string rest = ca.substr(30);
        ASSERT_EQ(write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        // Ends the input, which lets the last block be answered with no block after it and lets
        // the inspector exit.
        close(in[1]);
        EXPECT_EQ(readLines(out[0], 1), "certpick Sample CA\n");
        close(out[0]);
        int raw = 0;
        waitpid(pid, &raw, 0);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    }
}

std::string opensslFingerprint(const fixture::Bytes& der) {
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(der.data(), der.size(), digest);
    std::string s;
    // Room for a colon, two digits and the terminating zero. The colon goes before each octet but
    // the first, so 92 and E0 give "92:E0".
    char part[4];
    for (size_t i = 0; i < sizeof digest; ++i) {
        std::snprintf(part, sizeof part, i ? ":%02X" : "%02X", digest[i]);
        s += part;
    }
    return s;
}

// The table of a few bundle certificates beside OpenSSL's reading: the
// fingerprint, the key size, and every extension with its critical flag.
TEST(Inspector, TableAgreesWithOpenSslOnBundleCertificates) {
    const auto certs = fixture::caBundleCertificates();
    if (certs.empty()) GTEST_SKIP() << "no CA bundle";
    // Takes at most six certificates spread over the bundle: with 140 the step is 140 / 6 + 1 =
    // 24, which gives 0, 24, 48, 72, 96 and 120. The added 1 keeps the step above zero for a
    // bundle of fewer than six.
    for (size_t k = 0; k < certs.size(); k += certs.size() / 6 + 1) {
        const fixture::Bytes& der = certs[k];
        const std::string path = writeTemp("bundle_" + std::to_string(k) + ".der", std::string(der.begin(), der.end()));
        const Outcome run = inspector(path);
        SCOPED_TRACE(path);
        ASSERT_EQ(run.status, 0) << run.err;
        // d2i_X509 moves the pointer it is given past the certificate, so it gets a copy.
        const unsigned char* p = der.data();
        X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(x, nullptr);
        EXPECT_NE(run.out.find("SHA-256      " + opensslFingerprint(der) + "\n"), std::string::npos);
        // The key still belongs to the certificate and must not be freed here; X509_free at the
        // end of the round releases both.
        EVP_PKEY* key = X509_get0_pubkey(x);
        EXPECT_NE(run.out.find(" " + std::to_string(EVP_PKEY_bits(key)) + " bits"), std::string::npos);
        for (int i = 0; i < X509_get_ext_count(x); ++i) {
            X509_EXTENSION* e = X509_get_ext(x, i);
            char dotted[128];
            // The last argument asks for the dotted number even where OpenSSL knows a name,
            // because the table's line is looked up by that number.
            OBJ_obj2txt(dotted, sizeof dotted, X509_EXTENSION_get_object(e), 1);
            const size_t at = run.out.find("    " + std::string(dotted) + " ");
            ASSERT_NE(at, std::string::npos) << dotted;
            const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
            EXPECT_NE(line.find(X509_EXTENSION_get_critical(e) ? " critical" : " not critical"), std::string::npos) << line;
        }
        X509_free(x);
    }
}

// What the library does not name, the table names: an EC key is not sent
// to the RSA modulus export, and an algorithm without a library name is
// shown by its own.
TEST(Inspector, TableNamesWhatTheLibraryDoesNot) {
    // Status 0 is part of what is checked: a key or algorithm that the library has no name for is
    // no failure of the input.
    const Outcome run = inspector(std::string(CERTPICK_SOURCE_DIR) + "/tests/data/services/ec-p256.der");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line : {"  key          EC P-256 256 bits (1.2.840.10045.2.1)\n",
                             "  signature    ecdsaWithSHA256 (1.2.840.10045.4.3.2)\n",
                             "(the library names no algorithm for ecdsaWithSHA256 (1.2.840.10045.4.3.2))\n",
                             "RSA modulus (GetUsrPubKey): not called: not an RSA key (EC P-256 256 bits)\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
}

TEST(Inspector, BundleIsReadBlockByBlockAndAuditCounted) {
    const auto certs = fixture::caBundleCertificates();
    if (certs.empty()) GTEST_SKIP() << "no CA bundle";
    const Outcome run = inspector("--audit " + std::string(fixture::caBundlePath()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("audit summary: " + std::to_string(certs.size()) + " inputs, 0 not read"), std::string::npos);
    // Blocks are numbered from 1, so the last one carries the count itself. Finding it shows that
    // reading went on to the end of the bundle.
    EXPECT_NE(run.out.find(std::string(fixture::caBundlePath()) + "#" + std::to_string(certs.size()) + ": certificate "),
              std::string::npos);
}

// The byte-level share of the DER-aware mutations: one octet changed, at a
// place and to a value that move on with every call.
size_t changeOneOctet(uint8_t* data, size_t size, size_t) {
    // The state lives on between calls, so the mutations are the same in every run of the test,
    // but each depends on how many calls came before it. Adding or reordering inputs changes those
    // that follow.
    static uint32_t state = 12345;
    state = state * 1103515245u + 12345u;
    // With the state 0x12345 the place is 0x123 modulo the size and the bit is 0x1234 modulo 8,
    // that is 4, so the octet is combined with 0x10. Exclusive or with one set bit changes the
    // octet whatever it holds. Empty data is left alone, as the modulo would divide by zero.
    if (size) data[(state >> 8) % size] ^= static_cast<uint8_t>(1u << ((state >> 4) % 8));
    return size;
}

// A certificate whose outer element stays true while one of its parts (the
// body, the algorithm's OID, the signature) claims more than the
// certificate holds, or whose own header is replaced.
fixture::Bytes withLength(const fixture::Bytes& der, int part, const fixture::Bytes& lengthOctets) {
    derfuzz::Tree tree;
    // An input that cannot be parsed comes back unchanged, so the caller still has a file to
    // write.
    if (!derfuzz::parseTree(der.data(), der.size(), &tree) || tree.elements.empty()) return der;
    derfuzz::Node& outer = tree.elements[0];
    // A negative part means the outer header; otherwise 0 is the body, 1 the algorithm and 2 the
    // signature, in the order a certificate has them.
    if (part < 0) {
        outer.lengthOctets = lengthOctets;
    } else if (static_cast<size_t>(part) < outer.children.size()) {
        derfuzz::Node& node = outer.children[static_cast<size_t>(part)];
        // For the algorithm the edit goes one level down, to its first child, the OID, so the
        // SEQUENCE around it keeps its own length octets.
        if (part == 1 && !node.children.empty()) node.children[0].lengthOctets = lengthOctets;
        else node.lengthOctets = lengthOctets;
    }
    return derfuzz::encodeTree(tree);
}

// Hostile files, as a user meets them: DER-aware mutations of bundle
// certificates (lengths of any form, tags, cut, grown and repeated
// contents), and among them length edits of the parts the envelope split
// reads, cuts, and indefinite and 2^31 headers, given to one run of the
// tool per mode. Each run exits 0 or 1, every input is answered (its
// rendering, or one failure line), and the tool built with the sanitizers
// reports nothing. (The tool and library before this check read past the
// input on the part length edits: ASan stops the table there.)
TEST(Inspector, MutatedBundleCertificatesAreAnsweredInEveryMode) {
    const auto certs = fixture::caBundleCertificates();
    if (certs.empty()) GTEST_SKIP() << "no CA bundle";
    std::vector<std::string> paths;
    std::string files;
    // The remainder by 16 selects the kind of damage. Six remainders have a fixed form, which
    // makes 20 files of each and 120 in all; the other 200 are random mutations.
    for (size_t k = 0; k < 320; ++k) {
        const fixture::Bytes& der = certs[(k * 7) % certs.size()];
        fixture::Bytes data = der;
        if (k % 16 == 2) {
            // The octets 82 7F FF state a length of 32767, far more than these certificates hold
            // after that point.
            data = withLength(der, 2, {0x82, 0x7F, 0xFF});  // the signature
        } else if (k % 16 == 4) {
            data = withLength(der, 0, {0x82, 0x7F, 0xFF});  // the body
        } else if (k % 16 == 5) {
            // The outer header still states the full size, so half of the octets must be reported
            // as truncated.
            data.resize(der.size() / 2);
        } else if (k % 16 == 8) {
            data = withLength(der, 1, {0xFF});  // the algorithm's OID
        } else if (k % 16 == 11) {
            // The second octet is the first of the outer length; 0x80 there makes it the
            // indefinite form.
            data[1] = 0x80;
        } else if (k % 16 == 14) {
            data = withLength(der, -1, {0x84, 0x80, 0x00, 0x00, 0x00});
        } else {
            // Gives the mutation 2048 octets of room to grow, since it works in place. It returns
            // the new size, to which the data is then cut. The seed is taken from k, so each file
            // has one of its own.
            data.resize(der.size() + 2048);
            data.resize(derfuzz::mutate(data.data(), der.size(), data.size(), static_cast<unsigned>(k + 1), 0,
                                        derfuzz::DerForm::Der, changeOneOctet));
        }
        paths.push_back(writeTemp("mutated_" + std::to_string(k) + ".der", std::string(data.begin(), data.end())));
        // Every path is preceded by a space, so the list can be appended directly to a mode, the
        // empty one included.
        files += " " + paths.back();
    }
    for (const char* mode : {"", "--all", "--json", "--audit --at 300101000000"}) {
        SCOPED_TRACE(mode);
        const Outcome run = inspector(mode + files);
        // A run ended by a signal shows up as -1 or as a shell status above 128, so both are
        // caught here.
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
        // The status alone is not enough: AddressSanitizer exits with 1 by default, the same as an
        // input that failed, and the undefined behaviour sanitizer may print its "runtime error"
        // and carry on. Hence the search in the text.
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
        for (size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1)
            ASSERT_EQ(run.err.compare(at, 10, "certpick: "), 0) << run.err.substr(at, 200);
        // Standard output and error are joined because an input may be answered in either, by its
        // rendering or by its failure line.
        const std::string all = run.out + run.err;
        // "PATH: ..." in the table, the audit and a failure line; "PATH\"" in JSON.
        for (const std::string& path : paths)
            EXPECT_TRUE(all.find(path + ":") != std::string::npos || all.find(path + "\"") != std::string::npos)
                << path;
        // Makes sure that the damaged headers reach the checks meant for them: the halved files
        // and the 2^31 lengths give the first message, the 0x80 headers the second.
        EXPECT_NE(run.err.find(": truncated: the element claims "), std::string::npos);
        EXPECT_NE(run.err.find(": indefinite length: "), std::string::npos);
    }
}

}  // namespace
