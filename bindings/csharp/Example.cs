// Prints what certpick reads from certificate files (DER or PEM) and
// certificate requests (PEM or DER), through the safe layer of Certpick.cs.
//
//   mcs -r:System.Numerics.dll Example.cs Certpick.cs && mono Example.exe FILE...
// or against the installed Certpick package: -r:.../lib/netstandard2.0/Certpick.dll
// (see bindings/README.md for where the native library is found)
using System;
using System.Globalization;
using System.IO;
using System.Text;
using Certpick;

static class Example
{
    static string Hex(byte[] octets)
    {
        return BitConverter.ToString(octets).Replace("-", "");
    }

    static void PrintCertificate(Certificate cert)
    {
        Console.WriteLine("  subject CN: " + cert.Subject.CommonName);
        Console.WriteLine("  issuer CN: " + cert.Issuer.CommonName);
        Console.WriteLine("  serial: " + cert.SerialNumber);
        Console.WriteLine("  notBefore: " + cert.NotBefore.ToString("yyyyMMddHHmmss", CultureInfo.InvariantCulture));
        Console.WriteLine("  notAfter: " + cert.NotAfter.ToString("yyyyMMddHHmmss", CultureInfo.InvariantCulture));
        KeyUsage? usage = cert.KeyUsage;
        Console.WriteLine("  key usage: " + (usage == null ? "absent" : "0x" + ((int)usage).ToString("X4")));
        Console.WriteLine("  subject key id: " + Hex(cert.SubjectKeyId));
        try {
            Console.WriteLine("  modulus: " + cert.Modulus().Length + " octets");
        } catch (CertpickException x) {
            Console.WriteLine("  modulus: none (code " + x.Code + ", " + x.Stage + ")");
        }
        bool valid = cert.IsValidAt(new DateTimeOffset(2030, 1, 1, 0, 0, 0, TimeSpan.Zero));
        Console.WriteLine("  valid at 300101000000: " + (valid ? "yes" : "no"));
    }

    static void PrintRequest(Request request)
    {
        Console.WriteLine("  request CN: " + request.CommonName);
        Console.WriteLine("  request dnsNames: " + string.Join(";", request.DnsNames.ToArray()));
        Console.WriteLine("  request OU 1: " + request.OrganizationalUnits[0]);
        Console.WriteLine("  request key: " + request.PublicKey.Length + " octets");
        Console.WriteLine("  request entries: " + request.Values.Count);
    }

    static int Main(string[] args)
    {
        foreach (string path in args) {
            Console.WriteLine(Path.GetFileName(path));
            byte[] file = File.ReadAllBytes(path);
            if (Pem.Holds(file, "CERTIFICATE REQUEST")) PrintRequest(new Request(file));
            else PrintCertificate(new Certificate(file));
        }
        // A failure comes as an exception that names the code and its stage.
        try {
            new Certificate(new byte[] { 0x30, 0x03, 0x02, 0x01, 0x00 }).Text(Api.ITEM_SUBJECT_COMMON_NAME);
            Console.WriteLine("not a certificate: no failure");
            return 1;
        } catch (CertpickException x) {
            Console.WriteLine("not a certificate: code " + x.Code + ", stage " + x.Stage + ", " +
                              CertpickException.Meaning(x.BaseCode));
        }
        return 0;
    }
}
