# The inspector run as a user runs it, natively and (cross-built) as
# certpick.exe under Wine: a few outputs on the samples, and the exit status
# and message of usage errors and unreadable inputs (the sample's whole
# fingerprints show both digests right under Wine, on whichever engine the
# processor chooses). The thorough tests of the tool's output are the tools
# suite (native, against OpenSSL).
set(samples ${PROJECT_SOURCE_DIR}/samples)
set(emulator "")
if(CMAKE_CROSSCOMPILING)
  # Wine reaches the host's files through drive Z:.
  set(samples Z:${samples})
  string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()

# inspector_case(NAME EXIT "ARGS" "EXPECT" [STDIN file] [SAME_AS "ARGS"])
function(inspector_case name exit args expect)
  cmake_parse_arguments(PARSE_ARGV 4 case "" "STDIN;SAME_AS" "")
  set(extra "")
  if(case_UNPARSED_ARGUMENTS)
    list(APPEND extra "-DSTDIN=${case_UNPARSED_ARGUMENTS}")
  endif()
  if(case_STDIN)
    list(APPEND extra "-DSTDIN=${case_STDIN}")
  endif()
  if(DEFINED case_SAME_AS)
    list(APPEND extra "-DSAME_AS=${case_SAME_AS}")
  endif()
  add_test(NAME inspector.${name}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:certpick_inspector> "-DEMULATOR=${emulator}"
            "-DARGS=${args}" -DEXIT=${exit} "-DEXPECT=${expect}" ${extra}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/run-cli.cmake)
  set_tests_properties(inspector.${name} PROPERTIES TIMEOUT 120 ENVIRONMENT "LC_ALL=C")
endfunction()

inspector_case(sample_certificate 0 "--at|300101000000|${samples}/sample-cert.pem"
  "element size \\(getcertlen\\): 1240 octets|subject +C=DE, O=Example Org, OU=Engineering, OU=Quality Assurance, CN=www\\.example\\.com|SHA-1 +92:A5:B1:3C:FC:8B:E5:4C:F3:6D:F8:A8:C5:77:D3:39:9D:C4:1E:75|SHA-256 +92:E0:E5:BD:95:1D:82:E4:53:4C:42:41:56:CB:89:F6:CF:42:8D:C7:9C:24:8A:65:87:AF:DB:8C:BE:56:53:E6|key +RSA 2048 bits|44  keyUsage +40960 \\(0xA000\\) digitalSignature, keyEncipherment|2\\.5\\.29\\.19 +basicConstraints +critical|at 300101000000: within the validity period")
inspector_case(sample_certificate_der 0 "--utf8|--at|360101000000|${samples}/sample-cert.der"
  "DER certificate, 1240 octets|subject organizationalUnitName 2 +Quality Assurance|at 360101000000: outside the validity period")
inspector_case(sample_request 0 "${samples}/sample-request.pem"
  "RC_decodep10pemtxt\\): 0 |commonName +client\\.example\\.com|dNSNames +client\\.example\\.com;alt\\.example\\.com|iPAddress +198\\.51\\.100\\.7")
inspector_case(item_by_name 0 "--item|ITEM_SUBJECT_COMMON_NAME|${samples}/sample-cert.pem" "^www\\.example\\.com\n$")
inspector_case(item_serial_lower 0 "--item|1|--serial-form|lower|${samples}/sample-cert.der" "^1a2b3c4d5e6f\n$")
inspector_case(json 0 "--json|${samples}/sample-cert.pem"
  "^{\"input\":\"[^\"]*sample-cert\\.pem\",\"form\":\"PEM \\\\\"CERTIFICATE\\\\\"\",\"type\":\"certificate\",\"result\":0,|\"constant\":\"ITEM_SUBJECT_COMMON_NAME\",\"label\":\"subject commonName\",\"asn1Type\":\"UTF8String\",\"length\":15,\"text\":\"www\\.example\\.com\"")
inspector_case(audit_two_files 0 "--audit|${samples}/sample-cert.pem|${samples}/sample-ca.pem"
  "sample-cert\\.pem: certificate C=DE.*: [0-9]+ finding|audit summary: 2 inputs, 0 not read|unknown-extension +1 +1 ")
inspector_case(standard_input 0 "--item|ITEM_ISSUER_COMMON_NAME|-" "^certpick Sample CA\n$" ${PROJECT_SOURCE_DIR}/samples/sample-cert.der)
inspector_case(help 0 "--help" "^usage: certpick")
inspector_case(version 0 "--version" "^certpick [0-9]+\\.[0-9]+\\.[0-9]+\n$")
inspector_case(no_input 2 "--json" "certpick: no input given")
inspector_case(unknown_option 2 "--colour|${samples}/sample-cert.pem" "certpick: unknown option --colour")
inspector_case(unknown_item 2 "--item|ITEM_NOTHING|${samples}/sample-cert.pem" "certpick: no item ITEM_NOTHING")
inspector_case(missing_file 1 "${samples}/no-such.pem" "certpick: [^\n]*no-such\\.pem: no such file\n")
inspector_case(directory 1 "${samples}" "certpick: [^\n]*samples: is a directory\n")
inspector_case(key_file 1 "${samples}/keys/cert.key"
  "certpick: [^\n]*cert\\.key: PEM block 1 is a [A-Z ]*PRIVATE KEY, neither a certificate nor a request\n")
inspector_case(missing_file_among_good 1 "--item|27|${samples}/sample-cert.pem|${samples}/none.der"
  "www\\.example\\.com\n|none\\.der: no such file")
# The ANSI code page of the run (C natively, 1252 under Wine) cannot hold
# the two Chinese characters of this request's commonName.
inspector_case(audit_ansi_page 0 "--audit|${samples}/../tests/data/request/utf8_cn.pem"
  "ansi-loss +items 27 +subject commonName \"中文\" reads \"\\?\\?\" in the ANSI code page|ansi-loss +1 +1 ")
inspector_case(audit_json 0 "--audit|--json|${samples}/sample-cert.pem"
  "{\"kind\":\"unknown-extension\",\"items\":\\[\\],\"detail\":\"extKeyUsage \\(2\\.5\\.29\\.37\\), not critical\"}|\n{\"summary\":\"audit\",\"inputs\":1,\"notRead\":0,\"withFindings\":1,")
# Hostile certificate files. A ten-octet certificate (a SEQUENCE of two
# SEQUENCEs, no signature) in a file of exactly ten octets is split inside
# them; a file shorter than the element its first header claims, and the
# indefinite form 30 80, are refused before any export without a length.
set(hostile ${samples}/../tests/data/inspector)
inspector_case(ten_octet_certificate 1 "${hostile}/ten_octets.der"
  "DER certificate, 10 octets|element size \\(getcertlen\\): 10 octets|envelope \\(CerExpand\\): 11 \\(malformed DER\\)|ten_octets\\.der: the library cannot read the certificate: GetCertInfo 75 ")
inspector_case(claims_more_than_held 1 "${hostile}/claims_more.der"
  "^certpick: [^\n]*claims_more\\.der: truncated: the element claims 260 octets, the input holds 9\n$")
inspector_case(claims_more_than_held_json 1 "--json|${hostile}/claims_more.der"
  "^certpick: [^\n]*claims_more\\.der: truncated: the element claims 260 octets, the input holds 9\n$")
inspector_case(claims_more_than_held_audit 1 "--audit|${hostile}/claims_more.der"
  "claims_more\\.der: truncated: the element claims 260 octets, the input holds 9\n|audit summary: 1 inputs, 1 not read, 0 with findings")
inspector_case(indefinite_header 1 "--all|${hostile}/indefinite.der"
  "^certpick: [^\n]*indefinite\\.der: indefinite length: the first header \\(length octet 0x80\\) states no size\n$")
# --jobs: many inputs on several threads give the output of one thread,
# octet for octet and in input order: the tables with their separating
# lines, the JSON lines, the audit and its summary, with a failed input
# among them (its line on standard error after the output before it).
set(several "${samples}/sample-cert.pem|${samples}/sample-request.pem|${samples}/none.der|${samples}/sample-ca.pem|${samples}/sample-cert.der|${hostile}/ten_octets.der")
inspector_case(jobs_table 1 "--jobs|4|--at|300101000000|${several}"
  "sample-cert\\.pem: PEM \"CERTIFICATE\" certificate|\n\n[^\n]*sample-ca\\.pem: PEM|none\\.der: no such file"
  SAME_AS "--jobs|1|--at|300101000000|${several}")
inspector_case(jobs_json 1 "--json|--jobs|3|--at|300101000000|${several}" "\"type\":\"request\""
  SAME_AS "--json|--jobs|1|--at|300101000000|${several}")
inspector_case(jobs_audit 1 "--audit|--jobs|8|${several}" "audit summary: 6 inputs, 2 not read"
  SAME_AS "--audit|--jobs|1|${several}")
# A bundle's blocks spread over the threads, read from standard input.
inspector_case(jobs_standard_input 0 "--item|27|--jobs|8|-" "^www\\.example\\.com\n[^\n]+\n$"
  STDIN ${PROJECT_SOURCE_DIR}/tests/data/inspector/two_blocks.pem
  SAME_AS "--item|27|--jobs|1|-")
inspector_case(jobs_zero 2 "--jobs|0|${samples}/sample-cert.pem" "certpick: --jobs wants a number of threads from 1 to 1024")
inspector_case(jobs_not_a_number 2 "--jobs|many|${samples}/sample-cert.pem" "certpick: --jobs wants a number of threads from 1 to 1024")
inspector_case(jobs_too_many 2 "--jobs|1025|${samples}/sample-cert.pem" "certpick: --jobs wants a number of threads from 1 to 1024")
inspector_case(jobs_without_value 2 "--jobs" "certpick: --jobs wants a number of threads from 1 to 1024")

# The values of the extensions the inspector reads in full, in the table
# and in the JSON: name constraints with address ranges of both families,
# SCTs with their log IDs and times, addresses in their shortest forms, and
# malformed values reported as not read beside one that is read. (A
# bracket stands as "." in the expressions: CMake's lists keep what is
# between brackets together.)
set(reading ${PROJECT_SOURCE_DIR}/tests/data/reading)
if(CMAKE_CROSSCOMPILING)
  set(reading Z:${reading})
endif()
inspector_case(reading_constraints 0 "${reading}/constraints.der"
  "\n      permitted iPAddress 192\\.0\\.2\\.0/24\n      permitted iPAddress 2001:db8::/32\n|permitted directoryName C=DE, O=Example Org\n|excluded iPAddress ::/0\n")
inspector_case(reading_scts 0 "${reading}/scts.der"
  "SCT v1 log AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA= \\(0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20\\)\n        timestamp 2019-03-12T23:11:02\\.123Z, sha256 with ecdsa, 8-octet signature\n|timestamp 1970-01-01T00:00:00\\.001Z, sha256 with rsa, 16-octet signature, 4 octets of extensions\n")
inspector_case(reading_policies_and_purposes 0 "${reading}/policies.der|${reading}/eku.der|${reading}/ca_path.der"
  "policy 1\\.3\\.6\\.1\\.4\\.1\\.99999\\.1\\.1\n        CPS http://cps\\.example/cps\\.html\n        user notice organization \"Example Org\", numbers 1, 2, 300; text \"Explicit notice text\"\n      policy domain-validated|      serverAuth \\(1\\.3\\.6\\.1\\.5\\.5\\.7\\.3\\.1\\)\n|      1\\.3\\.6\\.1\\.4\\.1\\.99999\\.7\n|      CA TRUE, pathLen 2\n")
inspector_case(reading_addresses 0 "${reading}/addresses.der"
  "iPAddress 2001:db8::\n      iPAddress 2001:db8::1:0:0:1\n      iPAddress 2001:0:0:1::1\n      iPAddress 2001:db8:0:1:1:1:1:1\n      iPAddress ::ffff:192\\.0\\.2\\.1\n      iPAddress ::1\n      iPAddress 198\\.51\\.100\\.7\n")
inspector_case(reading_malformed 0 "${reading}/malformed.der"
  "extKeyUsage[^\n]*\n      not read: the value is not a well-formed extKeyUsage\n|not read: the value is not a well-formed signedCertificateTimestampList\n|authorityInfoAccess[^\n]*\n      OCSP uniformResourceIdentifier http://ocsp\\.example\\.net/\n")
inspector_case(reading_json 0 "--json|${reading}/all_read.der|${reading}/malformed.der"
  "\"value\":{\"ca\":true,\"pathLen\":0}|\"value\":{\"purposes\":.{\"oid\":\"1\\.3\\.6\\.1\\.5\\.5\\.7\\.3\\.1\",\"name\":\"serverAuth\"}|\"permitted\":.{\"base\":{\"form\":\"dNSName\",\"text\":\"\\.example\\.org\"}}.,\"excluded\":..|\"logIdBase64\":\"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=\",\"timestamp\":\"2019-03-12T23:11:02\\.123Z\",\"timestampMillis\":1552432262123,\"hashAlgorithm\":4,\"hash\":\"sha256\",\"signatureAlgorithm\":3,\"signature\":\"ecdsa\"|\"notRead\":\"the value is not a well-formed basicConstraints\"")
