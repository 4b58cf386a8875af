package com.zunosoftware.vrqdbutil;

// Privshim's calls as static native methods.
public class MacOSXPrivshim {
    public static native int setuid(int uid);

    public static native int seteuid(int uid);

    public static void main(String[] args) throws java.io.IOException {
        PrivshimRun.run(args, MacOSXPrivshim::setuid, MacOSXPrivshim::seteuid);
    }
}
