package com.zunosoftware.vrqdbutil;

import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.function.IntUnaryOperator;

// What both forms of MacOSXPrivshim run: load the library given, call it as root or as an
// unprivileged user (the second argument) and print one line per call and per look at the
// ids of every thread of the virtual machine.
final class PrivshimRun {
    static void run(String[] args, IntUnaryOperator setuid, IntUnaryOperator seteuid) throws IOException {
        System.load(args[0]);
        if (args[1].equals("root")) {
            System.out.println("seteuid(65534)=" + seteuid.applyAsInt(65534));
            System.out.println("effective uid of every thread: " + threadUids(1, 1));
            System.out.println("seteuid(0)=" + seteuid.applyAsInt(0));
            System.out.println("setuid(0)=" + setuid.applyAsInt(0));
            System.out.println("setuid(65534)=" + setuid.applyAsInt(65534));
            System.out.println("all uids of every thread: " + threadUids(0, 4));
            System.out.println("setuid(0)=" + setuid.applyAsInt(0));
        } else {
            System.out.println("setuid(0)=" + setuid.applyAsInt(0));
            System.out.println("seteuid(0)=" + seteuid.applyAsInt(0));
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
