// Drives the C# safe layer over certificates read from standard input
// (records of mutations.cpp: a four-octet length, least significant first,
// then the octets): every method and property of Certificate per
// certificate, the items asked for turning through the item numbers and
// selector forms, and Request on every fourth one armoured as a request.
// Each call must be answered or refused with the layer's own exceptions
// (CertpickException, CertpickInputException); anything else is printed
// and fails the run.
//
// Mono passes a byte[] to native code as a pointer into its own heap, where
// AddressSanitizer sees no bounds. The drive is therefore compiled with a
// copy of Certpick.cs whose declarations pass every byte[] through
// BoundedCopy below: the array copied into memory from malloc of exactly
// its length for the call, and back after it, so that a read or write
// beyond the caller's array is one beyond a heap block.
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
}

static class Drive
{
    static readonly int[] IntegerItems = { Certpick.Api.ITEM_VERSION, Certpick.Api.ITEM_KEY_USAGE,
                                           Certpick.Api.ITEM_BASIC_CONSTRAINTS_CA,
                                           Certpick.Api.ITEM_NETSCAPE_CERT_TYPE, Certpick.Api.ITEM_VENDOR_NUMBER };
    static readonly uint[] Forms = { 0, Certpick.Api.SELECTOR_UTF8, 1u << 24, 2u << 24, 3u << 24, 7u << 24 };
    static readonly string[] Moments = { "300101000000", "991231235959", "000101000000" };
    // Item numbers 0 to 239: every one the header names lies below 240.
    const int Items = 240;

    static long calls, answered, refusedByLibrary, refusedBefore, failures;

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
            Certpick.Certificate cert = new Certpick.Certificate(der);
            int i = k;
            Call("Der", der, () => { if (cert.Der.Length != der.Length) throw new InvalidOperationException("Der"); });
            Call("Integer", der, () => cert.Integer(IntegerItems[i % IntegerItems.Length]));
            Call("Text", der, () => cert.Text(i % Items));
            Call("Text", der, () => cert.Text((i * 7 + 3) % Items));
            Call("Octets", der, () => cert.Octets((uint)((i * 3 + 1) % Items) | Forms[i % Forms.Length]));
            Call("Octets", der, () => cert.Octets((uint)Certpick.Api.ITEM_SERIAL_NUMBER | Forms[(i / 2) % Forms.Length]));
            Call("SerialHex", der, () => cert.SerialHex());
            Call("Modulus", der, () => cert.Modulus());
            Call("IsValidAt", der, () => cert.IsValidAt(Moments[i % Moments.Length]));
            if (k % 4 == 0) {
                string pem = "-----BEGIN CERTIFICATE REQUEST-----\n" + Convert.ToBase64String(der) +
                             "\n-----END CERTIFICATE REQUEST-----\n";
                Call("Request.Decode", der, () => Certpick.Request.Decode(pem));
                Call("Request.Entries", der, () => Certpick.Request.Entries(pem, 16384));
            }
        }
        Console.WriteLine("csharp: " + certificates + " certificates, " + calls + " calls, " + answered +
                          " answered, " + refusedByLibrary + " refused by the library, " + refusedBefore +
                          " refused before the call, " + failures + " failures, " +
                          Certpick.BoundedCopy.Copies + " arrays passed in malloc'd copies, " +
                          clock.Elapsed.TotalSeconds.ToString("F1") + " s");
        return failures == 0 && certificates > 0 && Certpick.BoundedCopy.Copies > 0 ? 0 : 1;
    }
}
