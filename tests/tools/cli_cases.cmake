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

# inspector_case(NAME EXIT "ARGS" "EXPECT" [STDIN file] [SAME_AS "ARGS"]
#                [REJECT "REGEXES"] [SET_ENV "NAME=value|..."])
function(inspector_case name exit args expect)
  cmake_parse_arguments(PARSE_ARGV 4 case "" "STDIN;SAME_AS;REJECT;SET_ENV" "")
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
  if(DEFINED case_REJECT)
    list(APPEND extra "-DREJECT=${case_REJECT}")
  endif()
  if(DEFINED case_SET_ENV)
    list(APPEND extra "-DSET_ENV=${case_SET_ENV}")
  endif()
  add_test(NAME inspector.${name}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:certpick_inspector> "-DEMULATOR=${emulator}"
            "-DARGS=${args}" -DEXIT=${exit} "-DEXPECT=${expect}" ${extra}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/run-cli.cmake)
  set_tests_properties(inspector.${name} PROPERTIES TIMEOUT 120 ENVIRONMENT "LC_ALL=C")
endfunction()

inspector_case(sample_certificate 0 "--at|300101000000|${samples}/sample-cert.pem"
  "element size \\(getcertlen\\): 1240 octets|subject +C=DE, O=Example Org, OU=Engineering, OU=Quality Assurance, CN=www\\.example\\.com|SHA-1 +92:A5:B1:3C:FC:8B:E5:4C:F3:6D:F8:A8:C5:77:D3:39:9D:C4:1E:75|SHA-256 +92:E0:E5:BD:95:1D:82:E4:53:4C:42:41:56:CB:89:F6:CF:42:8D:C7:9C:24:8A:65:87:AF:DB:8C:BE:56:53:E6|key +RSA 2048 bits|44  keyUsage +40960 \\(0xA000\\) digitalSignature, keyEncipherment|2\\.5\\.29\\.19 +basicConstraints +critical|validity +2025-06-01T00:00:00Z to 2035-05-31T23:59:59Z \\(UTC\\): 1976 days left at 2030-01-01T00:00:00Z\n  encoded +UTCTime 250601000000Z to UTCTime 350531235959Z\n|at 300101000000 UTC: within the validity period")
inspector_case(sample_certificate_der 0 "--utf8|--at|360101000000|${samples}/sample-cert.der"
  "DER certificate, 1240 octets|subject organizationalUnitName 2 +Quality Assurance|\\(UTC\\): expired, -215 days left at 2036-01-01T00:00:00Z\n|at 360101000000 UTC: outside the validity period")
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
# No FILE, and standard input is not a terminal: standard input is read.
inspector_case(no_file_reads_standard_input 0 "--item|27" "^www\\.example\\.com\n$" STDIN ${PROJECT_SOURCE_DIR}/samples/sample-cert.der)
# A usage error is one line, and the hint to --help.
set(hint "\nTry 'certpick --help' for more information\\.\n$")
inspector_case(unknown_option 2 "--colour|${samples}/sample-cert.pem" "^certpick: unknown option --colour${hint}")
inspector_case(unknown_item 2 "--item|ITEM_NOTHING|${samples}/sample-cert.pem"
  "^certpick: no item ITEM_NOTHING; certpick --list-items lists them${hint}")
inspector_case(unknown_item_hint 2 "--item|commonName|${samples}/sample-cert.pem"
  "^certpick: no item commonName \\(did you mean 'issuer commonName' \\(9\\), 'subject commonName' \\(27\\)\\?\\)[^\n]*${hint}")
inspector_case(flag_with_value 2 "--json=yes|${samples}/sample-cert.pem" "^certpick: option --json takes no value${hint}")
inspector_case(modes_exclude_each_other 2 "--csv|--chain|${samples}/sample-cert.pem" "^certpick: --json, --item, [^\n]*exclude each other[^\n]*${hint}")
inspector_case(with_names_without_item 2 "--with-names|${samples}/sample-cert.pem" "^certpick: --with-names goes with --item${hint}")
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
  "{\"kind\":\"unknown-extension\",\"items\":\\[\\],\"detail\":\"extKeyUsage \\(2\\.5\\.29\\.37\\), not critical\",\"extension\":\"2\\.5\\.29\\.37\"}|\n{\"summary\":\"audit\",\"inputs\":1,\"notRead\":0,\"withFindings\":1,")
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
  "^{\"input\":\"[^\"]*claims_more\\.der\",\"error\":{\"reason\":\"truncated: the element claims 260 octets, the input holds 9\",\"result\":0,\"stage\":\"input\"}}\ncertpick: [^\n]*claims_more\\.der: truncated: the element claims 260 octets, the input holds 9\n$")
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
# Many runs of inputs, so that runs written out are taken again with the
# parts they held, filled anew: more runs than the window of two threads
# holds, from a bundle (made here) of certificates, requests and a block
# that does not decode, between whole DER files and failures.
file(READ ${PROJECT_SOURCE_DIR}/samples/sample-cert.pem many_cert)
file(READ ${PROJECT_SOURCE_DIR}/samples/sample-request.pem many_request)
file(READ ${PROJECT_SOURCE_DIR}/tests/data/inspector/two_blocks.pem many_two)
string(REPEAT "${many_cert}${many_request}${many_two}-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----\n"
  75 many_text)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/many_blocks.pem "${many_text}")
set(many_blocks ${CMAKE_CURRENT_BINARY_DIR}/many_blocks.pem)
if(CMAKE_CROSSCOMPILING)
  set(many_blocks Z:${many_blocks})
endif()
set(many "${several}|${many_blocks}|${several}|${many_blocks}")
inspector_case(jobs_many_runs 1 "--json|--jobs|2|--at|300101000000|${many}" "\"type\":\"request\""
  SAME_AS "--json|--jobs|1|--at|300101000000|${many}")
# A bundle's blocks spread over the threads, read from standard input.
inspector_case(jobs_standard_input 0 "--item|27|--jobs|8|-" "^www\\.example\\.com\n[^\n]+\n$"
  STDIN ${PROJECT_SOURCE_DIR}/tests/data/inspector/two_blocks.pem
  SAME_AS "--item|27|--jobs|1|-")
inspector_case(jobs_zero 2 "--jobs|0|${samples}/sample-cert.pem" "certpick: --jobs wants a number of threads from 1 to 1024")
inspector_case(jobs_not_a_number 2 "--jobs|many|${samples}/sample-cert.pem" "certpick: --jobs wants a number of threads from 1 to 1024")
inspector_case(jobs_too_many 2 "--jobs|1025|${samples}/sample-cert.pem" "certpick: --jobs wants a number of threads from 1 to 1024")
inspector_case(jobs_without_value 2 "--jobs" "certpick: --jobs wants a number of threads from 1 to 1024")

# --item: one line per input, an empty one where the item is absent or the
# input failed; --with-names puts the input's name before each; octets in
# hexadecimal in every serial form; items by number, by constant with or
# without ITEM_ in any case, and by label; --opt=value.
set(cert ${samples}/sample-cert.pem)
inspector_case(item_line_per_input 1 "--item|ITEM_SUBJECT_TITLE|${cert}|${samples}/none.der|${samples}/sample-ca.pem"
  "^\n\n\ncertpick: [^\n]*none\\.der: no such file\n$")
inspector_case(item_with_names 0 "--item|27|--with-names|${cert}|${samples}/sample-request.pem"
  "^[^\n]*sample-cert\\.pem:www\\.example\\.com\n[^\n]*sample-request\\.pem:client\\.example\\.com\n$")
inspector_case(item_raw_serial_in_hex 0 "--item|1|--serial-form=raw|${cert}" "^1A2B3C4D5E6F\n$")
inspector_case(item_constant_without_prefix 0 "--item|subject_common_name|${cert}" "^www\\.example\\.com\n$")
inspector_case(item_by_label 0 "--item=Subject CommonName|${cert}" "^www\\.example\\.com\n$")
inspector_case(item_equals_number 0 "--item=27|${cert}" "^www\\.example\\.com\n$")
inspector_case(list_items 0 "--list-items"
  "^  0  ITEM_VERSION +version +integer\n|\n 27  ITEM_SUBJECT_COMMON_NAME +subject commonName +text\n|\n 59  ITEM_SAN_IP_ADDRESS +subjectAltName iPAddress +address octets\n")
inspector_case(list_items_takes_no_file 2 "--list-items|${cert}" "^certpick: --list-items takes no FILE${hint}")

# --json: every input one line, a failed one its error; dates in RFC 3339
# UTC beside the encoded text, and the days left.
inspector_case(json_failed_inputs 1 "--json|${samples}/none.der|${samples}/keys/cert.key|${hostile}/ten_octets.der|${cert}"
  "^{\"input\":\"[^\"]*none\\.der\",\"error\":{\"reason\":\"no such file\",\"result\":0,\"stage\":\"input\"}}\n{\"input\":\"[^\"]*cert\\.key\",\"error\":{\"reason\":\"PEM block 1 is a [A-Z ]*PRIVATE KEY, neither a certificate nor a request\",\"result\":0,\"stage\":\"input\"}}\n{\"input\":\"[^\"]*ten_octets\\.der\",[^\n]*\"error\":{\"reason\":\"the library reports 75 \\(certificate envelope: malformed DER\\)\",\"result\":75,\"stage\":\"certificate envelope\"}}\n{\"input\":\"[^\"]*sample-cert\\.pem\",\"form\"")
inspector_case(json_dates 0 "--json|--at|300101000000|${cert}"
  "\"notBefore\":\"2025-06-01T00:00:00Z\",\"notAfter\":\"2035-05-31T23:59:59Z\",\"notBeforeEncoded\":\"250601000000Z\",\"notAfterEncoded\":\"350531235959Z\",\"daysLeft\":1976,")
inspector_case(audit_json_failed_input 1 "--audit|--json|${samples}/none.der"
  "^{\"input\":\"[^\"]*none\\.der\",\"error\":{\"reason\":\"no such file\",\"result\":0,\"stage\":\"input\"}}\n{\"summary\":\"audit\",\"inputs\":1,\"notRead\":1,")

# --expires-within DAYS: 3 when a certificate expires within DAYS of the
# moment or lies outside its period; a failed input (1) comes first.
inspector_case(expires_within_days 3 "--expires-within|3650|--at|300101000000|--item|27|${cert}" "^www\\.example\\.com\n$")
inspector_case(expires_after_days 0 "--expires-within=1976|--at|300101000000|--json|${cert}" "\"daysLeft\":1976,")
inspector_case(expired_certificate 3 "--expires-within|0|--at|360101000000|${cert}" "expired, -215 days left")
inspector_case(not_yet_valid 3 "--expires-within|0|--at|240101000000|--csv|${cert}" ",4168,RSA")
inspector_case(expires_but_failed 1 "--expires-within|3650|--at|300101000000|--item|27|${cert}|${samples}/none.der" "none\\.der: no such file")
inspector_case(expires_within_not_a_number 2 "--expires-within|soon|${cert}" "^certpick: --expires-within wants a number of days from 0 to 999999${hint}")

# --color: the validity line green, yellow within --expires-within (30
# days without it), red outside the period; auto writes no colour into a
# pipe, never none at all, always even with NO_COLOR set.
inspector_case(color_always_green 0 "--color=always|--at|300101000000|${cert}"
  "\\[32m  validity +2025-06-01T00:00:00Z to [^\n]*1976 days left[^\n]*\\[0m\n" SET_ENV "NO_COLOR=1")
inspector_case(color_always_yellow 3 "--color|--expires-within|3650|--at|300101000000|${cert}" "\\[33m  validity ")
inspector_case(color_always_red 0 "--color=always|--at|360101000000|${cert}" "\\[31m  validity ")
inspector_case(color_auto_into_a_pipe 0 "--color=auto|--at|300101000000|${cert}" "\n  validity +2025" REJECT "\\[3[0-9]m")
inspector_case(color_never 0 "--color=never|--at|300101000000|${cert}" "\n  validity +2025" REJECT "\\[3[0-9]m")
inspector_case(color_unknown 2 "--color=sometimes|${cert}" "^certpick: --color wants auto, always or never${hint}")

# --csv: a header row and one row per input, RFC 4180 quoting, CR LF;
# --fields names the columns (fields and items).
inspector_case(csv_default_columns 1 "--csv|--at|300101000000|${cert}|${samples}/none.der"
  "^input,type,subject,issuer,serial,notBefore,notAfter,daysLeft,key,signatureAlgorithm,sha256,error\r\n[^\r\n]*sample-cert\\.pem,certificate,\"C=DE, O=Example Org, [^\"]*\",\"C=DE, O=certpick Samples, CN=certpick Sample CA\",1A2B3C4D5E6F,2025-06-01T00:00:00Z,2035-05-31T23:59:59Z,1976,RSA 2048 bits,sha256WithRSAEncryption \\(1\\.2\\.840\\.113549\\.1\\.1\\.11\\),92:E0:[0-9A-F:]*,\r\n[^\r\n]*none\\.der,,,,,,,,,,,no such file\r\n")
inspector_case(csv_fields 0 "--csv|--fields=input,notAfterEncoded,27,subjectAltName dNSNames|${samples}/sample-request.pem|${cert}"
  "^input,notAfterEncoded,ITEM_SUBJECT_COMMON_NAME,ITEM_SAN_DNS_NAMES\r\n[^\r\n]*sample-request\\.pem,,client\\.example\\.com,client\\.example\\.com;alt\\.example\\.com\r\n[^\r\n]*sample-cert\\.pem,350531235959Z,www\\.example\\.com,")
inspector_case(csv_unknown_field 2 "--csv|--fields|input,colour|${cert}" "^certpick: no field or item colour \\(see --help\\)${hint}")
inspector_case(fields_without_csv 2 "--fields|input|${cert}" "^certpick: --fields goes with --csv${hint}")
inspector_case(csv_jobs 1 "--csv|--jobs|4|--at|300101000000|${several}" "^input,type," SAME_AS "--csv|--jobs|1|--at|300101000000|${several}")

# --chain: which one issued which, and the verdict on the order.
inspector_case(chain_in_order 0 "--chain|${cert}|${samples}/sample-ca.pem"
  "^1  [^\n]*sample-cert\\.pem\n   subject  C=DE, O=Example Org[^\n]*\n   issued by 2: issuer name and key identifier\n2  [^\n]*sample-ca\\.pem\n   subject  C=DE, O=certpick Samples, CN=certpick Sample CA\n   self-issued root\nchain: in order, ends at a self-issued root \\(2 inputs\\)\n$")
inspector_case(chain_out_of_order 0 "--chain|${samples}/sample-ca.pem|${cert}"
  "self-issued root \\(out of order: not the last\\)|issued by 1: issuer name and key identifier \\(out of order: not the next\\)|chain: out of order, ends without a self-issued root")
inspector_case(chain_broken 0 "--chain|${cert}|${samples}/sample-request.pem|${samples}/sample-cert.der"
  "2  [^\n]*sample-request\\.pem\n   a certificate request, not a certificate\n|its issuer is not among them \\(broken\\)|chain: broken, ends without a self-issued root \\(3 inputs\\)")

# --diff A B: nothing and 0 for the same certificate (DER and PEM), each
# differing field and 1, 2 when an input is not one that can be read.
inspector_case(diff_same 0 "--diff|${cert}|${samples}/sample-cert.der" "^$")
inspector_case(diff_different 1 "--diff|${cert}|${samples}/sample-ca.pem"
  "^subject\n< C=DE, O=Example Org[^\n]*\n> C=DE, O=certpick Samples, CN=certpick Sample CA\n|\nserial\n< 1A2B3C4D5E6F\n> 01\n|\nITEM_SUBJECT_COMMON_NAME\n< www\\.example\\.com\n> certpick Sample CA\n")
inspector_case(diff_missing_file 2 "--diff|${cert}|${samples}/none.der" "^certpick: [^\n]*none\\.der: no such file\n$")
inspector_case(diff_bundle 2 "--diff|${hostile}/two_blocks.pem|${cert}"
  "^certpick: [^\n]*two_blocks\\.pem: holds 2 inputs; --diff compares one certificate or request with one\n$")
inspector_case(diff_one_file 2 "--diff|${cert}" "^certpick: --diff wants two FILEs, A and B${hint}")

# --help shows every option with an example.
inspector_case(help_examples 0 "--help"
  "\n +certpick --json bundle\\.pem\n|\n +certpick --item subject_common_name bundle\\.pem\n|\n +certpick --list-items\n|\n +certpick --audit --json bundle\\.pem\n|\n +certpick --csv bundle\\.pem > bundle\\.csv\n|\n +certpick --chain fullchain\\.pem\n|\n +certpick --diff old\\.pem new\\.pem\n|\n +certpick --item 27 --with-names a\\.pem b\\.pem\n|--fields=input,notAfter|\n +certpick --expires-within 30|\n +certpick --color=always|\n +certpick --utf8 |\n +certpick --all |\n +certpick --item 1 --serial-form lower|\n +certpick --at 300101000000 |\n +certpick --jobs 4 |\n +certpick --version\n|\n +certpick --help\n|\nItem 59 \\(subjectAltName iPAddress\\) is raw octets")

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
