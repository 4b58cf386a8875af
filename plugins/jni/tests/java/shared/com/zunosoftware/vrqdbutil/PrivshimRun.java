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
            System.out.println("all gids of every thread: " + threadIds("Gid:", 0, 4));
            System.out.println("groups of every thread: " + threadIds("Groups:", 0, -1));
            System.out.println("setuid(0)=" + setuid.applyAsInt(0));
        } else {
            System.out.println("setuid(0)=" + setuid.applyAsInt(0));
            System.out.println("seteuid(0)=" + seteuid.applyAsInt(0));
        }
    }

    static String threadUids(int first, int count) throws IOException {
        return threadIds("Uid:", first, count);
    }

    // The fields first..first+count-1 of the line of every thread that starts with field (all
    // of them with count -1, joined by blanks), when they are one value in every thread; else
    // each thread's line.
    static String threadIds(String field, int first, int count) throws IOException {
        String common = null;
        StringBuilder differing = new StringBuilder();
        try (DirectoryStream<Path> tasks = Files.newDirectoryStream(Paths.get("/proc/self/task"))) {
            for (Path task : tasks) {
                for (String line : Files.readAllLines(task.resolve("status"))) {
                    if (!line.startsWith(field))
                        continue;
                    String[] ids = line.substring(field.length()).trim().split("\\s+");
                    String[] values = count < 0 ? new String[] {String.join(" ", ids)} : ids;
                    for (int i = first; i < (count < 0 ? 1 : first + count); i++) {
                        if (common == null)
                            common = values[i];
                        if (!values[i].equals(common))
                            differing.append(" ").append(task.getFileName()).append(":").append(line);
                    }
                }
            }
        }
        return differing.length() == 0 ? common : "differ" + differing;
    }
}
