/* Privshim: the user-id calls of the C library for a Java utility of the management suite,
 * which declares them as native methods of com.zunosoftware.vrqdbutil.MacOSXPrivshim (static
 * or instance methods: the second argument, a class or an object, is not used). Each answers
 * what the C call answers, 0 or -1, and leaves the reason in errno; nothing is thrown into
 * Java. The C library applies a set-id call to every thread of the process, as a virtual
 * machine with many threads needs; a direct system call would change the calling thread only.
 * The ids are cast as the C call takes them: -1 is refused (EINVAL), other negative values are
 * large ids that only root may set. Supplementary groups are left as they are. */
#include <jni.h>
#include <sys/types.h>
#include <unistd.h>

JNIEXPORT jint JNICALL Java_com_zunosoftware_vrqdbutil_MacOSXPrivshim_setuid(JNIEnv *env, jobject target,
                                                                             jint uid)
{
    (void)env;
    (void)target;
    return setuid((uid_t)uid);
}

JNIEXPORT jint JNICALL Java_com_zunosoftware_vrqdbutil_MacOSXPrivshim_seteuid(JNIEnv *env, jobject target,
                                                                              jint uid)
{
    (void)env;
    (void)target;
    return seteuid((uid_t)uid);
}
