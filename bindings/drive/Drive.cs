// Drives the C# safe layer over certificates read from standard input
// (records of mutations.cpp: a four-octet length, least significant first,
// then the octets): every method and property of Certificate per
// certificate (its items come from one GetCertInfoList call), the typed
// values among them, the items asked for turning through the item numbers
// and selector forms, the list on its own from small pools, and Request on
// every fourth one armoured as a request, as PEM and as DER.
// Each call must be answered or refused with the layer's own exceptions
// (CertpickException, CertpickInputException, CertpickValueException for a
// value without the form of its C# type); anything else is printed and
// fails the run.
//
// Mono passes a byte[] (and an array of blittable records) to native code as
// a pointer into its own heap, where AddressSanitizer sees no bounds. The
// drive is therefore compiled with a copy of Certpick.cs whose declarations
// pass every byte[] through BoundedCopy below, and GetCertInfoList's
// CertInfoEntry[] through BoundedEntries: the array copied into memory from
// malloc of exactly its length for the call, and back after it, so that a
// read or write beyond the caller's array is one beyond a heap block.
//
//   mutations ... | mono Drive.exe
// Prints one line of counts; exits with 1 on a failure.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Certpick
{
    public sealed class BoundedCopy : ICustomMarshaler
    {
        static readonly BoundedCopy instance = new BoundedCopy();
        readonly Dictionary<IntPtr, byte[]> live = new Dictionary<IntPtr, byte[]>();
        public static int Copies;

        public static ICustomMarshaler GetInstance(string cookie) { return instance; }

        public IntPtr MarshalManagedToNative(object managed)
        {
            byte[] array = (byte[])managed;
            if (array == null) return IntPtr.Zero;
            // Marshal.AllocHGlobal is malloc on Mono for Linux; a zero-length
            // array gets a block of one octet, never read by a call that is
            // told its length.
            IntPtr native = Marshal.AllocHGlobal(Math.Max(array.Length, 1));
            Marshal.Copy(array, 0, native, array.Length);
            live[native] = array;
            ++Copies;
            return native;
        }

        public void CleanUpNativeData(IntPtr native)
        {
            if (native == IntPtr.Zero) return;
            byte[] array = live[native];
            live.Remove(native);
            Marshal.Copy(native, array, 0, array.Length);
            Marshal.FreeHGlobal(native);
        }

        public object MarshalNativeToManaged(IntPtr native) { return null; }
        public void CleanUpManagedData(object managed) { }
        public int GetNativeDataSize() { return -1; }
    }

    public sealed class BoundedEntries : ICustomMarshaler
    {
        static readonly BoundedEntries instance = new BoundedEntries();
        readonly Dictionary<IntPtr, CertInfoEntry[]> live = new Dictionary<IntPtr, CertInfoEntry[]>();
        public static int Copies;

        public static ICustomMarshaler GetInstance(string cookie) { return instance; }

        public IntPtr MarshalManagedToNative(object managed)
        {
            CertInfoEntry[] array = (CertInfoEntry[])managed;
            if (array == null) return IntPtr.Zero;
            int size = Marshal.SizeOf(typeof(CertInfoEntry));
            IntPtr native = Marshal.AllocHGlobal(Math.Max(array.Length * size, 1));
            for (int i = 0; i < array.Length; ++i)
                Marshal.StructureToPtr(array[i], native + i * size, false);
            live[native] = array;
            ++Copies;
            return native;
        }

        public void CleanUpNativeData(IntPtr native)
        {
            if (native == IntPtr.Zero) return;
            CertInfoEntry[] array = live[native];
            live.Remove(native);
            int size = Marshal.SizeOf(typeof(CertInfoEntry));
            for (int i = 0; i < array.Length; ++i)
                array[i] = (CertInfoEntry)Marshal.PtrToStructure(native + i * size, typeof(CertInfoEntry));
            Marshal.FreeHGlobal(native);
        }

        public object MarshalNativeToManaged(IntPtr native) { return null; }
        public void CleanUpManagedData(object managed) { }
        public int GetNativeDataSize() { return -1; }
    }
}

static class Drive
{
    static readonly int[] IntegerItems = { Certpick.Api.ITEM_VERSION, Certpick.Api.ITEM_KEY_USAGE,
                                           Certpick.Api.ITEM_BASIC_CONSTRAINTS_CA,
                                           Certpick.Api.ITEM_NETSCAPE_CERT_TYPE, Certpick.Api.ITEM_VENDOR_NUMBER };
    static readonly uint[] Forms = { 0, Certpick.Api.SELECTOR_UTF8, 1u << 24, 2u << 24, 3u << 24, 7u << 24 };
    static readonly uint[] ItemForms = { 0, Certpick.Api.SELECTOR_UTF8 };
    static readonly string[] Moments = { "300101000000", "991231235959", "000101000000" };
    // Item numbers 0 to 239: every one the header names lies below 240.
    const int Items = 240;

    static long calls, answered, refusedByLibrary, refusedBefore, untyped, failures;

    static void Call(string name, byte[] der, Action call)
    {
        ++calls;
        try {
            call();
            ++answered;
        } catch (Certpick.CertpickInputException) {
            ++refusedBefore;
        } catch (Certpick.CertpickException) {
            ++refusedByLibrary;
        } catch (Certpick.CertpickValueException) {
            ++untyped;
        } catch (Exception x) {
            ++failures;
            Console.Error.WriteLine("FAILED " + name + " on " + BitConverter.ToString(der).Replace("-", "") + ": " + x);
        }
    }

    static int Main()
    {
        Stopwatch clock = Stopwatch.StartNew();
        BinaryReader input = new BinaryReader(Console.OpenStandardInput());
        long certificates = 0;
        for (int k = 0; ; ++k) {
            byte[] length = input.ReadBytes(4);
            if (length.Length < 4) break;
            byte[] der = input.ReadBytes(BitConverter.ToInt32(length, 0));
            ++certificates;
            // Octets that begin with another tag than the SEQUENCE's, and are no
            // PEM, are refused before any call.
            Certpick.Certificate cert = null;
            Call("Certificate", der, () => cert = new Certpick.Certificate(der));
            if (cert == null) continue;
            int i = k;
            Call("Der", der, () => { if (cert.Der.Length != der.Length) throw new InvalidOperationException("Der"); });
            Call("Integer", der, () => cert.Integer(IntegerItems[i % IntegerItems.Length]));
            Call("Text", der, () => cert.Text(i % Items));
            Call("Text", der, () => cert.Text((i * 7 + 3) % Items));
            Call("Octets", der, () => cert.Octets((uint)((i * 3 + 1) % Items) | ItemForms[i % ItemForms.Length]));
            Call("Octets", der, () => cert.Octets((uint)Certpick.Api.ITEM_SERIAL_NUMBER | Forms[(i / 2) % Forms.Length]));
            Call("SerialHex", der, () => cert.SerialHex());
            Call("Modulus", der, () => cert.Modulus());
            Call("IsValidAt", der, () => cert.IsValidAt(Moments[i % Moments.Length]));
            Call("typed values", der, () => {
                object[] values = { cert.Version, cert.SerialNumberValue, cert.SignatureAlgorithm, cert.KeyUsage,
                                    cert.IsCertificateAuthority, cert.PublicKey, cert.SubjectKeyId, cert.AuthorityKeyId };
                if (values.Length == 0) throw new InvalidOperationException("typed values");
            });
            Call("NotBefore", der, () => cert.NotBefore.ToString());
            Call("NotAfter", der, () => cert.NotAfter.ToString());
            Call("alternative names", der, () => {
                int n = cert.DnsNames.Count + cert.EmailAddresses.Count + cert.Uris.Count;
                if (n < 0) throw new InvalidOperationException("names");
            });
            Call("IPAddresses", der, () => cert.IPAddresses.ToString());
            Call("Subject", der, () => {
                Certpick.DistinguishedName s = cert.Subject, u = cert.Issuer;
                string[] names = { s.CommonName, s.Country, s.Organization, s.Email, u.CommonName, u.Locality };
                if (s.OrganizationalUnits.Count + u.OrganizationalUnits.Count < 0 || names.Length == 0)
                    throw new InvalidOperationException("names");
            });
            // The list on its own, from a pool of 0 to 63 octets: the retry
            // with the pool length the library asks for.
            Call("CertificateList.Read", der, () => Certpick.CertificateList.Read(
                der, new uint[] { (uint)(i % Items), (uint)((i * 5 + 2) % Items) | Forms[i % Forms.Length],
                                  Certpick.Api.ITEM_SUBJECT_COMMON_NAME | Certpick.Api.SELECTOR_UTF8 }, i % 64));
            if (k % 4 == 0) {
                string pem = "-----BEGIN CERTIFICATE REQUEST-----\n" + Convert.ToBase64String(der) +
                             "\n-----END CERTIFICATE REQUEST-----\n";
                Call("Request.Decode", der, () => Certpick.Request.Decode(pem));
                Call("Request.Entries", der, () => Certpick.Request.Entries(pem, 16384));
                Call("Request(der)", der, () => {
                    Certpick.Request request = new Certpick.Request(der);
                    int n = request.DnsNames.Count + request.OrganizationalUnits.Count + request.Values.Count;
                    if (n < 0 || request.IPAddresses == null || request.CommonName == "\0") throw new InvalidOperationException("request");
                });
            }
        }
        Console.WriteLine("csharp: " + certificates + " certificates, " + calls + " calls, " + answered +
                          " answered, " + refusedByLibrary + " refused by the library, " + refusedBefore +
                          " refused before the call, " + untyped + " values without the form of their type, " +
                          failures + " failures, " +
                          Certpick.BoundedCopy.Copies + " arrays passed in malloc'd copies, " +
                          Certpick.BoundedEntries.Copies + " entry lists passed in malloc'd copies, " +
                          clock.Elapsed.TotalSeconds.ToString("F1") + " s");
        return failures == 0 && certificates > 0 && Certpick.BoundedCopy.Copies > 0 &&
               Certpick.BoundedEntries.Copies > 0 ? 0 : 1;
    }
}
