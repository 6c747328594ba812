// Tests of Certpick.cs: the whole-element check (the exports that take no
// input length are called only on an input that holds the whole element its
// first header states) and GetCertInfoList through the declarations and the
// Certificate layer (its answers are GetCertInfo's, the size query, a pool
// too small, refused arguments).
//
//   mcs -out:Tests.exe Tests.cs Certpick.cs && mono Tests.exe SAMPLE.der [CERT...]
// (CERT: more certificates, DER or PEM). Prints one line per case; exits
// with 1 when one fails.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Net;
using System.Numerics;
using System.Text;
using Certpick;

static class Tests
{
    static int failures;

    static void Expect(bool ok, string what)
    {
        Console.WriteLine((ok ? "ok    " : "FAIL  ") + what);
        if (!ok) ++failures;
    }

    static byte[] Hex(string hex)
    {
        byte[] octets = new byte[hex.Length / 2];
        for (int i = 0; i < octets.Length; ++i) octets[i] = Convert.ToByte(hex.Substring(2 * i, 2), 16);
        return octets;
    }

    static byte[] Concat(byte[] a, byte[] b)
    {
        byte[] c = new byte[a.Length + b.Length];
        a.CopyTo(c, 0);
        b.CopyTo(c, a.Length);
        return c;
    }

    static byte[] Cut(byte[] a, int n)
    {
        byte[] c = new byte[n];
        Array.Copy(a, c, n);
        return c;
    }

    // The message of the exception Modulus() throws, as "Type: message".
    static string ModulusFailure(byte[] der)
    {
        try {
            return "answered " + new Certificate(der).Modulus().Length + " octets";
        } catch (CertpickInputException x) {
            return "CertpickInputException: " + x.Message;
        } catch (CertpickException x) {
            return "CertpickException " + x.Code;
        }
    }

    static byte[] ReadCertificate(string path)
    {
        byte[] file = File.ReadAllBytes(path);
        string text = Encoding.ASCII.GetString(file);
        const string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
        int b = text.IndexOf(begin), e = text.IndexOf(end);
        if (b < 0 || e < b) return file;
        return Convert.FromBase64String(text.Substring(b + begin.Length, e - b - begin.Length));
    }

    static uint Serial(int form, int utf8)
    {
        return (uint)(Api.ITEM_SERIAL_NUMBER | utf8) | ((uint)form << Api.SELECTOR_SERIAL_FORM_SHIFT);
    }

    const int U = Api.SELECTOR_UTF8;
    // Text items as stored and as UTF-8, integer items, octet items, dates,
    // the serial number in every form (7 reads as lower case), an item without
    // a producer and one of the organizational unit list.
    static readonly uint[] Selectors = {
        Api.ITEM_SUBJECT_COMMON_NAME, Api.ITEM_SUBJECT_COMMON_NAME | U, Api.ITEM_ISSUER_COMMON_NAME | U,
        Api.ITEM_SUBJECT_ORGANIZATION, Api.ITEM_ISSUER_ORG_UNITS | U, Api.ITEM_SUBJECT_ORG_UNIT_LIST | U,
        Api.ITEM_SAN_DNS_NAMES, Api.ITEM_CRL_DISTRIBUTION_POINT, Api.ITEM_OCSP_URL | U,
        Api.ITEM_SIGNATURE_ALGORITHM, Api.ITEM_SIGNATURE_ALGORITHM_NAME, Api.ITEM_VERSION, Api.ITEM_KEY_USAGE,
        Api.ITEM_BASIC_CONSTRAINTS_CA, Api.ITEM_NETSCAPE_CERT_TYPE, Api.ITEM_VENDOR_NUMBER, Api.ITEM_PUBLIC_KEY,
        Api.ITEM_USER_PUBLIC_KEY, Api.ITEM_SUBJECT_KEY_ID, Api.ITEM_AUTHORITY_KEY_ID, Api.ITEM_ISSUER_UNIQUE_ID,
        Api.ITEM_OTHER_NAME_VALUE, Api.ITEM_SAN_IP_ADDRESS, Api.ITEM_NOT_BEFORE, Api.ITEM_NOT_AFTER | U,
        Serial(0, 0), Serial(1, 0), Serial(2, 0), Serial(3, 0), Serial(7, 0), Serial(2, U), 4, 500 };

    // One GetCertInfo call with a buffer one octet larger than any answer
    // needs, as "result integer hex".
    static string Single(byte[] der, uint selector)
    {
        byte[] buffer = new byte[3 * der.Length + 4096 + 1];
        int integer, length = buffer.Length;
        int r = Api.GetCertInfo(der.Length, der, selector, out integer, ref length, buffer);
        return Answer(r, integer, r == 0 ? Cut(buffer, length) : new byte[0]);
    }

    static string Answer(int result, int integer, byte[] value)
    {
        return result + " " + integer + " " + BitConverter.ToString(value);
    }

    static string[] ListAnswers(CertInfoEntry[] entries, byte[] pool)
    {
        string[] answers = new string[entries.Length];
        for (int i = 0; i < entries.Length; ++i) {
            byte[] value = new byte[entries[i].length];
            Array.Copy(pool, entries[i].offset, value, 0, value.Length);
            answers[i] = Answer(entries[i].result, entries[i].integer, value);
        }
        return answers;
    }

    static CertInfoEntry[] Entries(uint[] selectors)
    {
        CertInfoEntry[] entries = new CertInfoEntry[selectors.Length];
        for (int i = 0; i < selectors.Length; ++i) entries[i].selector = unchecked((int)selectors[i]);
        return entries;
    }

    static string[] Singles(byte[] der, uint[] selectors)
    {
        string[] answers = new string[selectors.Length];
        for (int i = 0; i < selectors.Length; ++i) answers[i] = Single(der, selectors[i]);
        return answers;
    }

    static int Differences(string[] a, string[] b, out int first)
    {
        int n = 0;
        first = -1;
        for (int i = 0; i < a.Length; ++i)
            if (a[i] != b[i]) {
                if (first < 0) first = i;
                ++n;
            }
        return n;
    }

    static void ListTests(string name, byte[] der)
    {
        int first;
        string[] expected = Singles(der, Selectors);
        CertificateList list = CertificateList.Read(der, Selectors);
        int differ = Differences(ListAnswers(list.Entries, list.Pool), expected, out first);
        Expect(differ == 0, name + ": list answers equal GetCertInfo's" +
               (differ == 0 ? "" : " (first differs: selector 0x" + Selectors[first].ToString("X") + ")"));

        // The layer, every selector it offers, answered as GetCertInfo does.
        Certificate cert = new Certificate(der);
        string[] offeredExpected = Singles(der, Certificate.OfferedSelectors);
        string[] offered = new string[offeredExpected.Length];
        for (int i = 0; i < offered.Length; ++i) {
            byte[] value;
            CertInfoEntry entry = cert.Entry(Certificate.OfferedSelectors[i], out value);
            offered[i] = Answer(entry.result, entry.integer, entry.result == 0 ? value : new byte[0]);
        }
        differ = Differences(offered, offeredExpected, out first);
        Expect(differ == 0, name + ": the layer's " + offered.Length + " offered selectors answer as GetCertInfo" +
               (differ == 0 ? "" : " (first differs: " + offered[first] + " / " + offeredExpected[first] + ")"));
        byte[] outsideValue;
        CertInfoEntry outsideEntry = cert.Entry(Serial(7, U), out outsideValue);
        string outside = Answer(outsideEntry.result, outsideEntry.integer,
                                outsideEntry.result == 0 ? outsideValue : new byte[0]);
        Expect(outside == Single(der, Serial(7, U)), name + ": a selector outside them answered too: " + outside);

        // The size query, a pool one octet short, the pool it asked for.
        int needed = 0;
        foreach (string answer in expected)
            if (answer.StartsWith("0 ")) needed += (answer.Split(' ')[2].Length + 1) / 3 + 1;
        CertInfoEntry[] entries = Entries(Selectors);
        int length = 0;
        int r = Api.GetCertInfoList(der.Length, der, entries, entries.Length, null, ref length);
        if (needed == 0) {
            // A certificate that is not decoded gives every entry its code
            // and takes no pool octet.
            Expect(r == 0 && length == 0, name + ": size query gives 0 and 0: " + r + ", " + length);
            return;
        }
        Expect(r == 2 && length == needed, name + ": size query gives 2 and " + needed + ": " + r + ", " + length);
        entries = Entries(Selectors);
        byte[] pool = new byte[needed - 1];
        length = pool.Length;
        r = Api.GetCertInfoList(der.Length, der, entries, entries.Length, pool, ref length);
        string[] got = ListAnswers(entries, pool);
        differ = Differences(got, expected, out first);
        Expect(r == 2 && length == needed && differ == 1 && entries[first].result == 2 && entries[first].length == 0 &&
               entries[first].offset == 0,
               name + ": one octet short: 2, " + needed + " asked for, one entry 2 and the rest answered: " + r +
               ", " + length + ", " + differ + " differ");
        entries = Entries(Selectors);
        pool = new byte[needed];
        length = pool.Length;
        r = Api.GetCertInfoList(der.Length, der, entries, entries.Length, pool, ref length);
        differ = Differences(ListAnswers(entries, pool), expected, out first);
        Expect(r == 0 && length == needed && differ == 0, name + ": the pool asked for: 0 and every answer: " + r +
               ", " + length + ", " + differ + " differ");
    }

    // Arguments refused with 5 and nothing written: the entries, the pool and
    // the pool length as they were.
    static void RefusedTests(byte[] sample)
    {
        int n = sample.Length;
        object[,] cases = {
            { "null certificate of length 1", 1, null, 2, 64, true, true },
            { "null certificate of the sample's length", n, null, 2, 64, true, true },
            { "null pool with a pool length of 1", n, sample, 2, 1, true, false },
            { "null entries with a count of 1", n, sample, 1, 64, false, true },
            { "count -1", n, sample, -1, 64, true, true },
            { "pool length -1", n, sample, 2, -1, true, true },
        };
        for (int i = 0; i < cases.GetLength(0); ++i) {
            CertInfoEntry[] entries = new CertInfoEntry[2];
            for (int k = 0; k < 2; ++k) entries[k] = new CertInfoEntry { selector = 27, result = 77, integer = 77,
                                                                          offset = 77, length = 77 };
            byte[] pool = new byte[64];
            for (int k = 0; k < pool.Length; ++k) pool[k] = 0xA5;
            int length = (int)cases[i, 4];
            int r = Api.GetCertInfoList((int)cases[i, 1], (byte[])cases[i, 2], (bool)cases[i, 5] ? entries : null,
                                        (int)cases[i, 3], (bool)cases[i, 6] ? pool : null, ref length);
            bool untouched = length == (int)cases[i, 4];
            foreach (CertInfoEntry e in entries)
                untouched &= e.result == 77 && e.integer == 77 && e.offset == 77 && e.length == 77;
            foreach (byte b in pool) untouched &= b == 0xA5;
            Expect(r == 5 && untouched, (string)cases[i, 0] + ": 5, nothing written: " + r + ", " +
                   (untouched ? "untouched" : "written"));
        }
        int none = 0;
        int z = Api.GetCertInfoList(n, sample, null, 0, null, ref none);
        Expect(z == 0 && none == 0, "no entries and no pool, both of length 0: 0 and 0: " + z + ", " + none);
    }

    // The message of what the call throws, as "Type: message", or "no exception".
    static string Thrown(Action call)
    {
        try {
            call();
            return "no exception";
        } catch (Exception x) {
            return x.GetType().Name + ": " + x.Message;
        }
    }

    // Each case throws an exception of the type, whose message holds the fragment.
    static void ThrowsTests(object[,] cases)
    {
        for (int i = 0; i < cases.GetLength(0); ++i) {
            string got = Thrown((Action)cases[i, 1]);
            string expected = ((Type)cases[i, 2]).Name + ": ";
            Expect(got.StartsWith(expected) && got.Contains((string)cases[i, 3]), (string)cases[i, 0] + ": " + got);
        }
    }

    static byte[] Ascii(string text) { return Encoding.ASCII.GetBytes(text); }

    // A certificate from DER or PEM in every form the layer takes gives the
    // octets of the DER file; a bundle gives every block.
    static void InputTests(string samples)
    {
        byte[] der = File.ReadAllBytes(Path.Combine(samples, "sample-cert.der"));
        string pemPath = Path.Combine(samples, "sample-cert.pem"), caPath = Path.Combine(samples, "sample-ca.pem");
        string pem = File.ReadAllText(pemPath);
        string crlf = pem.Replace("\n", "\r\n");
        object[,] forms = {
            { "DER octets", (Func<Certificate>)(() => new Certificate(der)) },
            { "PEM octets", (Func<Certificate>)(() => new Certificate(Ascii(pem))) },
            { "PEM text", (Func<Certificate>)(() => new Certificate(pem)) },
            { "PEM text with CR LF line ends", (Func<Certificate>)(() => new Certificate(crlf)) },
            { "PEM with text before and after it", (Func<Certificate>)(() => new Certificate("subject: x\n" + pem + "trailer\n")) },
            { "a PEM file", (Func<Certificate>)(() => Certificate.FromFile(pemPath)) },
            { "a DER file", (Func<Certificate>)(() => Certificate.FromFile(Path.Combine(samples, "sample-cert.der"))) },
            { "the first block of a bundle", (Func<Certificate>)(() => new Certificate(pem + File.ReadAllText(caPath))) },
        };
        for (int i = 0; i < forms.GetLength(0); ++i) {
            Certificate cert = ((Func<Certificate>)forms[i, 1])();
            Expect(Convert.ToBase64String(cert.Der) == Convert.ToBase64String(der) &&
                   cert.Subject.CommonName == "www.example.com", (string)forms[i, 0] + ": the DER file's certificate");
        }
        List<Certificate> bundle = Certificate.ReadBundle("# two certificates\n" + pem + "between\n" + File.ReadAllText(caPath));
        Expect(bundle.Count == 2 && bundle[0].Subject.CommonName == "www.example.com" &&
               bundle[1].Subject.CommonName == "certpick Sample CA", "a bundle of two: both, in order: " + bundle.Count);
        Expect(Certificate.ReadBundle(der).Count == 1, "a bundle of DER octets: the one certificate");
        string request = File.ReadAllText(Path.Combine(samples, "sample-request.pem"));
        string body = pem.Substring(pem.IndexOf('\n') + 1, pem.IndexOf("-----END") - pem.IndexOf('\n') - 1);
        ThrowsTests(new object[,] {
            { "no octets", (Action)(() => new Certificate(new byte[0])), typeof(CertpickInputException), "pass its DER octets or its PEM text" },
            { "null", (Action)(() => new Certificate((byte[])null)), typeof(CertpickInputException), "pass its DER octets or its PEM text" },
            { "text without armour", (Action)(() => new Certificate("MIIB")), typeof(CertpickInputException),
              "DER begins with 0x30 (this begins with 0x4D) and PEM holds a -----BEGIN CERTIFICATE----- line" },
            { "a request given as a certificate", (Action)(() => new Certificate(request)), typeof(CertpickInputException), "read it with Request" },
            { "a certificate given as a request", (Action)(() => new Request(pem)), typeof(CertpickInputException), "read it with Certificate" },
            { "BEGIN without END", (Action)(() => new Certificate("-----BEGIN CERTIFICATE-----\n" + body)),
              typeof(CertpickInputException), "has no -----END CERTIFICATE----- line" },
            { "Base64 with a stray character", (Action)(() => new Certificate(pem.Replace("-----\nMII", "-----\nM*I"))),
              typeof(CertpickInputException), "PEM block 1 (CERTIFICATE): its text is not Base64" },
            { "text beyond ASCII", (Action)(() => new Certificate("\u00e9" + pem)), typeof(CertpickInputException), "holds U+00E9" },
            { "an empty bundle", (Action)(() => Certificate.ReadBundle("no blocks here")), typeof(CertpickInputException),
              "-----BEGIN CERTIFICATE----- line" },
        });
    }

    // The typed values of the sample certificates and request, as the sample
    // script made them.
    static void ValueTests(string samples)
    {
        Certificate cert = Certificate.FromFile(Path.Combine(samples, "sample-cert.pem"));
        Certificate ca = Certificate.FromFile(Path.Combine(samples, "sample-ca.pem"));
        Expect(cert.NotBefore == new DateTimeOffset(2025, 6, 1, 0, 0, 0, TimeSpan.Zero) && cert.NotBefore.Offset == TimeSpan.Zero &&
               cert.NotAfter == new DateTimeOffset(2035, 5, 31, 23, 59, 59, TimeSpan.Zero),
               "validity in UTC: " + cert.NotBefore.ToString("o") + " to " + cert.NotAfter.ToString("o"));
        Expect(cert.SerialNumber == "1A2B3C4D5E6F" && cert.SerialNumberValue == new BigInteger(0x1A2B3C4D5E6FL),
               "serial as text and integer: " + cert.SerialNumber + ", " + cert.SerialNumberValue);
        Expect(cert.Version == 3 && cert.SignatureAlgorithm == null, "version 3, sha256WithRSA unnamed: " + cert.Version);
        Expect(cert.KeyUsage == (KeyUsage.DigitalSignature | KeyUsage.KeyEncipherment) && !cert.IsCertificateAuthority,
               "leaf key usage: " + cert.KeyUsage);
        Expect(ca.KeyUsage == (KeyUsage.KeyCertSign | KeyUsage.CrlSign) && ca.IsCertificateAuthority, "CA key usage: " + ca.KeyUsage);
        Expect(string.Join(",", cert.DnsNames.ToArray()) == "www.example.com,example.com", "DNS names: " + string.Join(",", cert.DnsNames.ToArray()));
        Expect(cert.IPAddresses.Count == 1 && cert.IPAddresses[0].Equals(IPAddress.Parse("192.0.2.10")), "IP address 192.0.2.10");
        Expect(cert.Uris.Count == 1 && cert.Uris[0] == "https://www.example.com/" &&
               cert.EmailAddresses.Count == 1 && cert.EmailAddresses[0] == "admin@example.com", "URI and e-mail address");
        Expect(ca.DnsNames.Count == 0 && ca.IPAddresses.Count == 0 && ca.Uris.Count == 0, "the CA has no alternative names");
        Expect(string.Join("|", cert.Subject.OrganizationalUnits.ToArray()) == "Engineering|Quality Assurance" &&
               cert.Subject.Country == "DE" && cert.Subject.Organization == "Example Org" && cert.Subject.Locality == null,
               "subject: " + string.Join("|", cert.Subject.OrganizationalUnits.ToArray()));
        Expect(cert.Issuer.CommonName == "certpick Sample CA" && cert.Issuer.Organization == "certpick Samples" &&
               cert.Issuer.OrganizationalUnits.Count == 0, "issuer: " + cert.Issuer.CommonName);
        // Every typed value of a certificate from its one list call.
        Certificate fresh = new Certificate(cert.Der);
        int before = CertificateList.Calls;
        object[] values = { fresh.Version, fresh.SerialNumber, fresh.SerialNumberValue, fresh.SignatureAlgorithm,
                            fresh.NotBefore, fresh.NotAfter, fresh.KeyUsage, fresh.IsCertificateAuthority,
                            fresh.Subject.CommonName, fresh.Subject.Email, fresh.Subject.OrganizationalUnits,
                            fresh.Issuer.OrganizationalUnits, fresh.Issuer.Country, fresh.DnsNames, fresh.IPAddresses,
                            fresh.EmailAddresses, fresh.Uris, fresh.PublicKey, fresh.SubjectKeyId, fresh.AuthorityKeyId };
        Expect(CertificateList.Calls - before == 1, values.Length + " typed values from " +
               (CertificateList.Calls - before) + " list call(s): one decoding");
        // The last second of the period and the one after it, given in UTC+2.
        TimeSpan plus2 = TimeSpan.FromHours(2);
        Expect(cert.IsValidAt(new DateTimeOffset(2035, 6, 1, 1, 59, 59, plus2)) &&
               !cert.IsValidAt(new DateTimeOffset(2035, 6, 1, 2, 0, 0, plus2)), "IsValidAt compares in UTC");

        byte[] requestPem = File.ReadAllBytes(Path.Combine(samples, "sample-request.pem"));
        byte[] requestDer = Pem.Blocks(requestPem, "CERTIFICATE REQUEST")[0];
        foreach (Request request in new[] { new Request(requestPem), new Request(requestDer) }) {
            bool armoured = request.PublicKey != null && Request.RequestText(requestDer).StartsWith("-----BEGIN");
            Expect(armoured && request.CommonName == "client.example.com" && request.Country == "DE" &&
                   request.Email == "client@example.com" &&
                   string.Join(";", request.DnsNames.ToArray()) == "client.example.com;alt.example.com" &&
                   request.IPAddresses.Count == 1 && request.IPAddresses[0].Equals(IPAddress.Parse("198.51.100.7")) &&
                   request.Uris[0] == "https://client.example.com/" &&
                   string.Join("|", request.OrganizationalUnits.ToArray()) == "Engineering|Field Services",
                   "request: " + request.CommonName + ", " + string.Join(";", request.DnsNames.ToArray()));
        }
        Request fromPem = new Request(requestPem), fromDer = new Request(requestDer);
        bool same = fromPem.Values.Count == fromDer.Values.Count;
        for (int i = 0; same && i < fromPem.Values.Count; ++i)
            same = fromPem.Values[i].Item1 == fromDer.Values[i].Item1 &&
                   Convert.ToBase64String(fromPem.Values[i].Item2) == Convert.ToBase64String(fromDer.Values[i].Item2);
        Expect(same && fromPem.Values.Count > 5, "a request as DER gives the values of its PEM: " + fromDer.Values.Count);
        ThrowsTests(new object[,] {
            { "request: text without armour", (Action)(() => new Request("MIIB")), typeof(CertpickInputException),
              "PEM holds a -----BEGIN CERTIFICATE REQUEST----- line" },
        });

        // A validity time that is not a date: the text stays readable.
        foreach (string bad in new[] { "25AB01000000Z", "251301000000Z" }) {
            byte[] changed = Replace(cert.Der, "250601000000Z", bad);
            Certificate odd = new Certificate(changed);
            string text = odd.Text(Api.ITEM_NOT_BEFORE);
            ThrowsTests(new object[,] {
                { "notBefore " + bad, (Action)(() => { DateTimeOffset d = odd.NotBefore; }), typeof(CertpickValueException),
                  "is \"20" + bad.Substring(0, 12) + "\", not a time as YYYYMMDDHHMMSS" },
            });
            Expect(text == "20" + bad.Substring(0, 12) && odd.NotAfter == cert.NotAfter, "the text of notBefore " + bad + ": " + text);
        }
    }

    // The octets with the first occurrence of one ASCII text replaced by another of its length.
    static byte[] Replace(byte[] octets, string from, string to)
    {
        string chars = Encoding.GetEncoding(28591).GetString(octets);
        int at = chars.IndexOf(from, StringComparison.Ordinal);
        byte[] changed = (byte[])octets.Clone();
        Encoding.ASCII.GetBytes(to, 0, to.Length, changed, at);
        return changed;
    }

    // Items that do not exist, integer items as text, selector bits beyond the
    // item: refused before any call, saying what is accepted.
    static void SelectorTests(Certificate cert)
    {
        ThrowsTests(new object[,] {
            { "Text(4), an item without producer", (Action)(() => cert.Text(4)), typeof(CertpickInputException), "item 4 does not exist" },
            { "Text(512), beyond the table", (Action)(() => cert.Text(512)), typeof(CertpickInputException), "item 512 does not exist" },
            { "Integer(1023)", (Action)(() => cert.Integer(1023)), typeof(CertpickInputException), "item 1023 does not exist" },
            { "Text(ITEM_KEY_USAGE)", (Action)(() => cert.Text(Api.ITEM_KEY_USAGE)), typeof(CertpickInputException),
              "item 44 (ITEM_KEY_USAGE) is an integer item, it has no text: ask Integer(44) or KeyUsage" },
            { "Text(ITEM_VERSION)", (Action)(() => cert.Text(Api.ITEM_VERSION)), typeof(CertpickInputException), "ask Integer(0)" },
            { "Text(1024 + 27)", (Action)(() => cert.Text(1024 + 27)), typeof(CertpickInputException),
              "0x41B has bits beyond the item number (0x3FF): Text takes an item number alone" },
            { "Integer(SELECTOR_UTF8 | 44)", (Action)(() => cert.Integer(Api.SELECTOR_UTF8 | 44)), typeof(CertpickInputException),
              "Integer takes an item number alone" },
            { "Octets(27 | bit 11)", (Action)(() => cert.Octets(27 | 0x800u)), typeof(CertpickInputException),
              "selector 0x81B has bits 0x800 beyond the item number" },
            { "Octets(27 | serial form 2)", (Action)(() => cert.Octets(27 | 2u << 24)), typeof(CertpickInputException),
              "(for ITEM_SERIAL_NUMBER alone) the serial form" },
            { "Octets(600 | SELECTOR_UTF8)", (Action)(() => cert.Octets(600 | (uint)Api.SELECTOR_UTF8)), typeof(CertpickInputException),
              "item 600 does not exist" },
            { "IsValidAt(2050)", (Action)(() => cert.IsValidAt(new DateTimeOffset(2050, 1, 1, 0, 0, 0, TimeSpan.Zero))),
              typeof(CertpickInputException), "holds the years 1950 to 2049" },
        });
        Expect(cert.Text(500) == "" && cert.Text(4 + 216) == "Engineering", "Text(500): the empty 281st unit slot; 220 the first unit");
        Expect(Encoding.ASCII.GetString(cert.Octets(1 | 7u << 24 | (uint)Api.SELECTOR_UTF8)) == "1a2b3c4d5e6f",
               "Octets(serial, form 7, SELECTOR_UTF8): lower case");
    }

    // Every certificate of a bundle: dates in UTC that read as their text, the
    // serial integer that its hexadecimal text reads.
    static void BundleTests(string path)
    {
        List<Certificate> bundle = Certificate.ReadBundleFile(path);
        int blocks = 0, at = 0;
        string text = File.ReadAllText(path);
        while ((at = text.IndexOf("-----BEGIN CERTIFICATE-----", at, StringComparison.Ordinal) + 1) > 0) ++blocks;
        int wrong = 0;
        string first = "";
        foreach (Certificate cert in bundle) {
            string hex = cert.SerialNumber.TrimStart('0');
            bool ok = cert.NotBefore.Offset == TimeSpan.Zero && cert.NotBefore < cert.NotAfter &&
                      cert.NotBefore.ToString("yyyyMMddHHmmss", CultureInfo.InvariantCulture) == cert.Text(Api.ITEM_NOT_BEFORE) &&
                      cert.NotAfter.ToString("yyyyMMddHHmmss", CultureInfo.InvariantCulture) == cert.Text(Api.ITEM_NOT_AFTER) &&
                      cert.SerialNumberValue.Sign >= 0 &&
                      cert.SerialNumberValue.ToString("X").TrimStart('0') == hex;
            if (!ok && wrong++ == 0) first = cert.Subject.CommonName + " " + cert.SerialNumber;
        }
        Expect(bundle.Count == blocks && blocks > 100 && wrong == 0, "the CA bundle: " + bundle.Count + " of " + blocks +
               " blocks, dates in UTC as their text and serials as their hexadecimal, " + wrong + " wrong " + first);
    }

    // The library not found: mono is given its own configuration with a map of
    // "certpick" to a file that does not exist, in a process of its own. When
    // Certpick.dll is an assembly of its own (an installed package, whose map
    // of Certpick.dll.config would win), the process takes a copy of it alone.
    static void LibraryMissingTest()
    {
        string layer = typeof(Certificate).Assembly.Location, folder = Path.GetDirectoryName(layer), copy = null;
        if (layer != typeof(Tests).Assembly.Location) {
            copy = Path.Combine(Path.GetTempPath(), "certpick-layer-" + Process.GetCurrentProcess().Id);
            Directory.CreateDirectory(copy);
            File.Copy(layer, Path.Combine(copy, Path.GetFileName(layer)), true);
            folder = copy;
        }
        string config = Path.GetTempFileName(), system = "/etc/mono/config";
        string map = "  <dllmap dll=\"certpick\" target=\"/nonexistent/libcertpick.so\"/>\n</configuration>";
        string text = File.Exists(system) ? File.ReadAllText(system) : "<configuration>\n</configuration>\n";
        File.WriteAllText(config, text.Replace("</configuration>", map));
        ProcessStartInfo start = new ProcessStartInfo("mono", "--config \"" + config + "\" \"" +
                                                      typeof(Tests).Assembly.Location + "\" --library-missing");
        start.UseShellExecute = false;
        start.RedirectStandardOutput = true;
        if (copy != null) start.EnvironmentVariables["MONO_PATH"] = copy;
        Process child = Process.Start(start);
        string output = child.StandardOutput.ReadToEnd();
        child.WaitForExit();
        File.Delete(config);
        if (copy != null) Directory.Delete(copy, true);
        Expect(child.ExitCode == 0 && output.Contains("CertpickLibraryException: libcertpick.so was not found. Looked for: ") &&
               output.Contains(Path.Combine(folder, "libcertpick.so")) && output.Contains("LD_LIBRARY_PATH") &&
               output.Contains("beside Certpick.dll, or in a folder on LD_LIBRARY_PATH"),
               "library not found: where it was looked for and how to place it: " + output.Trim());
    }

    static int Main(string[] args)
    {
        if (args.Length == 1 && args[0] == "--library-missing") {
            Console.WriteLine(Thrown(() => new Certificate(new byte[] { 0x30, 0x00 })));
            return 0;
        }
        List<string> names = new List<string>(args);
        string bundle = null;
        int option = names.IndexOf("--bundle");
        if (option >= 0) {
            bundle = names[option + 1];
            names.RemoveRange(option, 2);
        }
        byte[] sample = File.ReadAllBytes(names[0]);
        string samples = Path.GetDirectoryName(Path.GetFullPath(names[0]));
        foreach (string path in names)
            Expect(Convert.ToBase64String(Certificate.FromFile(path).Der) == Convert.ToBase64String(ReadCertificate(path)),
                   Path.GetFileName(path) + ": the layer reads the file's certificate");
        InputTests(samples);
        ValueTests(samples);
        SelectorTests(new Certificate(sample));
        if (bundle != null) BundleTests(bundle);
        LibraryMissingTest();
        foreach (string path in names) ListTests(Path.GetFileName(path), ReadCertificate(path));
        ListTests("not a certificate", Hex("3003020100"));
        RefusedTests(sample);
        string[,] cases = {
            { "outer length one more than held", "30093002050030020600",
              "CertpickInputException: truncated: the element claims 11 octets, the input holds 10" },
            { "a tag alone", "30", "CertpickInputException: truncated: the element claims 2 octets, the input holds 1" },
            { "indefinite form", "3080300230020500" + "30083002050030020600",
              "CertpickInputException: indefinite length: the element states no size" },
            { "four-octet length 2^32 - 1", "3084FFFFFFFF30020500",
              "CertpickInputException: truncated: the element claims 4294967301 octets, the input holds 10" },
            { "four-octet length 2^31", "30848000000030020500",
              "CertpickInputException: truncated: the element claims 2147483654 octets, the input holds 10" },
            // A SEQUENCE of two SEQUENCEs and no signature: whole in its ten octets.
            { "the ten-octet certificate, whole: the library's 75", "30083002050030020600",
              "CertpickException 75" },
        };
        for (int i = 0; i < cases.GetLength(0); ++i) {
            string got = ModulusFailure(Hex(cases[i, 1]));
            Expect(got == cases[i, 2], cases[i, 0] + ": " + got);
        }
        string cut = ModulusFailure(Cut(sample, sample.Length - 1));
        Expect(cut == "CertpickInputException: truncated: the element claims " + sample.Length +
                      " octets, the input holds " + (sample.Length - 1), "two-octet length cut by one: " + cut);
        Expect(ModulusFailure(sample) == "answered 256 octets", "the sample whole: " + ModulusFailure(sample));
        string trailing = ModulusFailure(Concat(sample, new byte[] { 0x00, 0xFF }));
        Expect(trailing == "answered 256 octets", "the sample and two octets after it: " + trailing);
        try {
            new Certificate(Hex("30")).Modulus();
            Expect(false, "a tag alone answered");
        } catch (ArgumentException x) {
            Expect(x is CertpickInputException, "the check's exception is an ArgumentException");
        }
        Console.WriteLine((failures == 0 ? "all passed" : failures + " failed"));
        return failures == 0 ? 0 : 1;
    }
}
