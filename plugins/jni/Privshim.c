/* Privshim: the user-id calls of the C library for a Java utility of the management suite,
 * which declares them as native methods of com.zunosoftware.vrqdbutil.MacOSXPrivshim (static
 * or instance methods: the second argument, a class or an object, is not used). Each answers
 * what the C call answers, 0 or -1, and leaves the reason in errno; nothing is thrown into
 * Java. The C library applies a set-id call to every thread of the process, as a virtual
 * machine with many threads needs; a direct system call would change the calling thread only.
 * The ids are cast as the C call takes them: -1 is refused (EINVAL), other negative values are
 * large ids that only root may set. setuid from root to another user first takes that user's
 * groups, see below. */
#define _GNU_SOURCE
#include <errno.h>
#include <grp.h>
#include <jni.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

/* The name and primary group of the user with uid, from the user database; *name lies in
 * *buffer, which the caller frees. -1 with errno set when there is no such user (EINVAL) or
 * the lookup fails. */
static int lookUpUser(uid_t uid, gid_t *gid, char **name, char **buffer)
{
    size_t size = 1024;
    for (;;) {
        struct passwd entry;
        struct passwd *found = NULL;
        *buffer = malloc(size);
        if (!*buffer)
            return -1;
        const int failure = getpwuid_r(uid, &entry, *buffer, size, &found);
        if (failure == 0 && found) {
            *gid = found->pw_gid;
            *name = found->pw_name;
            return 0;
        }
        free(*buffer);
        *buffer = NULL;
        if (failure != ERANGE || size >= ((size_t)1 << 20)) {
            errno = failure != 0 ? failure : EINVAL;
            return -1;
        }
        size *= 2;
    }
}

/* The process's supplementary groups in a new array of *count entries; -1 with errno set. */
static int saveGroups(gid_t **groups, int *count)
{
    *count = getgroups(0, NULL);
    if (*count < 0)
        return -1;
    *groups = malloc(sizeof(gid_t) * (size_t)(*count > 0 ? *count : 1));
    if (!*groups)
        return -1;
    if (getgroups(*count, *groups) == *count)
        return 0;
    free(*groups);
    *groups = NULL;
    errno = EAGAIN; /* the list changed in between */
    return -1;
}

/* Root that becomes another user would keep gid 0 and root's supplementary groups, and with
 * them every file that root's groups may open: the user's own groups and primary group come
 * first. When a step fails, groups and gids are set back as they were, so that the process
 * is left as a failure of setuid alone leaves it. */
static int setuidWithTheUsersGroups(uid_t uid)
{
    gid_t gid = 0;
    char *name = NULL;
    char *buffer = NULL;
    if (lookUpUser(uid, &gid, &name, &buffer) != 0)
        return -1;
    gid_t *groups = NULL;
    int count = 0;
    gid_t realGid = 0, effectiveGid = 0, savedGid = 0;
    if (saveGroups(&groups, &count) != 0 || getresgid(&realGid, &effectiveGid, &savedGid) != 0) {
        free(groups);
        free(buffer);
        return -1;
    }
    int result = -1;
    if (initgroups(name, gid) == 0) {
        if (setgid(gid) == 0) {
            result = setuid(uid);
            if (result != 0) {
                const int reason = errno;
                (void)setresgid(realGid, effectiveGid, savedGid);
                errno = reason;
            }
        }
        if (result != 0) {
            const int reason = errno;
            (void)setgroups((size_t)count, groups);
            errno = reason;
        }
    }
    free(groups);
    free(buffer);
    return result;
}

JNIEXPORT jint JNICALL Java_com_zunosoftware_vrqdbutil_MacOSXPrivshim_setuid(JNIEnv *env, jobject target,
                                                                             jint uid)
{
    (void)env;
    (void)target;
    if (geteuid() == 0 && uid != 0 && uid != -1)
        return setuidWithTheUsersGroups((uid_t)uid);
    return setuid((uid_t)uid);
}

JNIEXPORT jint JNICALL Java_com_zunosoftware_vrqdbutil_MacOSXPrivshim_seteuid(JNIEnv *env, jobject target,
                                                                              jint uid)
{
    (void)env;
    (void)target;
    return seteuid((uid_t)uid);
}
