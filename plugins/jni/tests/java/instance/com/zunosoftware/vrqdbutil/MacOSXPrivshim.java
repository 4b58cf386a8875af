package com.zunosoftware.vrqdbutil;

import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

// The Java side of Privshim with instance native methods. Loads the library given, calls it as
// root or as an unprivileged user (the second argument) and prints one line per call and per
// look at the ids of every thread of the virtual machine.
public class MacOSXPrivshim {
    public native int setuid(int uid);

    public native int seteuid(int uid);

    public static void main(String[] args) throws IOException {
        System.load(args[0]);
        MacOSXPrivshim shim = new MacOSXPrivshim();
        if (args[1].equals("root")) {
            System.out.println("seteuid(65534)=" + shim.seteuid(65534));
            System.out.println("effective uid of every thread: " + threadUids(1, 1));
            System.out.println("seteuid(0)=" + shim.seteuid(0));
            System.out.println("setuid(0)=" + shim.setuid(0));
            System.out.println("setuid(65534)=" + shim.setuid(65534));
            System.out.println("all uids of every thread: " + threadUids(0, 4));
            System.out.println("setuid(0)=" + shim.setuid(0));
        } else {
            System.out.println("setuid(0)=" + shim.setuid(0));
            System.out.println("seteuid(0)=" + shim.seteuid(0));
        }
    }

    // The uid fields first..first+count-1 of the "Uid:" line of every thread, when they are all
    // one value; else each thread's line.
    static String threadUids(int first, int count) throws IOException {
        String common = null;
        StringBuilder differing = new StringBuilder();
        try (DirectoryStream<Path> tasks = Files.newDirectoryStream(Paths.get("/proc/self/task"))) {
            for (Path task : tasks) {
                for (String line : Files.readAllLines(task.resolve("status"))) {
                    if (!line.startsWith("Uid:"))
                        continue;
                    String[] uids = line.substring(4).trim().split("\\s+");
                    for (int i = first; i < first + count; i++) {
                        if (common == null)
                            common = uids[i];
                        if (!uids[i].equals(common))
                            differing.append(" ").append(task.getFileName()).append(":").append(line);
                    }
                }
            }
        }
        return differing.length() == 0 ? common : "differ" + differing;
    }
}
