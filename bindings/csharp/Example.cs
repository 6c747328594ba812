// Prints what certpick reads from certificate files (DER or PEM) and PEM
// certificate requests, through the safe layer of Certpick.cs.
//
//   mcs Example.cs Certpick.cs && mono Example.exe FILE...
// (natively libcertpick.so must be on the library path; on Windows
// certpick.dll beside the program)
using System;
using System.IO;
using System.Text;
using Certpick;

static class Example
{
    static string Hex(byte[] octets)
    {
        StringBuilder s = new StringBuilder();
        foreach (byte b in octets) s.Append(b.ToString("X2"));
        return s.ToString();
    }

    static byte[] CertificateOctets(byte[] file)
    {
        string text = Encoding.ASCII.GetString(file);
        const string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
        int b = text.IndexOf(begin), e = text.IndexOf(end);
        if (b < 0 || e < b) return file;
        return Convert.FromBase64String(text.Substring(b + begin.Length, e - b - begin.Length));
    }

    static void PrintCertificate(byte[] der)
    {
        Certificate cert = new Certificate(der);
        Console.WriteLine("  subject CN: " + cert.Text(Api.ITEM_SUBJECT_COMMON_NAME));
        Console.WriteLine("  issuer CN: " + cert.Text(Api.ITEM_ISSUER_COMMON_NAME));
        Console.WriteLine("  serial: " + cert.SerialHex());
        Console.WriteLine("  notBefore: " + cert.Text(Api.ITEM_NOT_BEFORE));
        Console.WriteLine("  notAfter: " + cert.Text(Api.ITEM_NOT_AFTER));
        int usage = cert.Integer(Api.ITEM_KEY_USAGE);
        Console.WriteLine("  key usage: " + (usage < 0 ? "absent" : "0x" + usage.ToString("X4")));
        Console.WriteLine("  subject key id: " + Hex(cert.Octets(Api.ITEM_SUBJECT_KEY_ID)));
        try {
            Console.WriteLine("  modulus: " + cert.Modulus().Length + " octets");
        } catch (CertpickException x) {
            Console.WriteLine("  modulus: none (code " + x.Code + ", " + x.Stage + ")");
        }
        Console.WriteLine("  valid at 300101000000: " + (cert.IsValidAt("300101000000") ? "yes" : "no"));
    }

    static void PrintRequest(string pem)
    {
        RequestRecord record = Request.Decode(pem);
        Console.WriteLine("  request CN: " + Request.FieldText(record.commonName));
        Console.WriteLine("  request dnsNames: " + Request.FieldText(record.dnsNames));
        Console.WriteLine("  request OU 1: " + record.OrganizationalUnit(0));
        Console.WriteLine("  request key: " + record.publicKeyLength + " octets");
        Console.WriteLine("  request entries: " + Request.Entries(pem, 16384).Length);
    }

    static int Main(string[] args)
    {
        foreach (string path in args) {
            byte[] file = File.ReadAllBytes(path);
            Console.WriteLine(Path.GetFileName(path));
            string text = Encoding.ASCII.GetString(file);
            if (text.Contains("CERTIFICATE REQUEST-----")) PrintRequest(text);
            else PrintCertificate(CertificateOctets(file));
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
