package com.zunosoftware.vrqdbutil;

// Privshim's calls as instance native methods.
public class MacOSXPrivshim {
    public native int setuid(int uid);

    public native int seteuid(int uid);

    public static void main(String[] args) throws java.io.IOException {
        MacOSXPrivshim shim = new MacOSXPrivshim();
        PrivshimRun.run(args, shim::setuid, shim::seteuid);
    }
}
