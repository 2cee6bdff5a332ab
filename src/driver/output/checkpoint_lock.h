#ifndef ADMIXSWEEP_CHECKPOINT_LOCK_H
#define ADMIXSWEEP_CHECKPOINT_LOCK_H

// The lock that keeps two runs off one checkpoint.
//
// The checkpoint FILE itself cannot carry the lock: every save replaces it by
// a rename. So a run holds an advisory lock (flock) on FILE.lock, a file
// beside it that holds the line "admixsweep checkpoint lock: pid <pid> host
// <host>" of the run that holds it, for as long as the run lasts. The kernel
// releases the lock when the holder exits, however it ends, so a run that
// died (SIGKILL, a crash) never blocks the next one; its FILE.lock stays and
// is taken over. A run that ends in order removes FILE.lock while it still
// holds the lock, and a run that has just locked checks that the name still
// leads to the file it locked (trying again when not), so a run that opened
// the old file just before its removal cannot hold a lock the next one does
// not see.

#include <string>

namespace admixsweep {

// "<checkpoint>.lock".
std::string checkpoint_lock_file(const std::string& checkpoint);

class CheckpointLock {
  public:
    enum class Outcome {
        kHeld,     // this run holds the lock
        kInUse,    // another live run holds it
        kForeign,  // FILE.lock is a file that is not a lock of this program: left as it is
        kError,    // FILE.lock cannot be made, or its directory cannot take the checkpoint
    };

    CheckpointLock() = default;
    ~CheckpointLock();  // release()
    CheckpointLock(const CheckpointLock&) = delete;
    CheckpointLock& operator=(const CheckpointLock&) = delete;

    // Takes the lock of the checkpoint `checkpoint` without waiting, then
    // writes this process's pid and host into FILE.lock, and checks that the
    // directory can take the checkpoint's files (writable and searchable).
    // On anything but kHeld nothing is held and `error` is one line:
    // - kInUse: "checkpoint '<checkpoint>' is in use by another run (pid <pid>
    //   on host <host>)", or without the parenthesis when the holder has not
    //   written them yet;
    // - kForeign: "'<checkpoint>.lock' is not the lock of an admixsweep
    //   checkpoint; it is left as it is (choose another --checkpoint file)";
    // - kError: "cannot open the checkpoint '<checkpoint>' for writing:
    //   <reason>" (a missing or read-only directory).
    Outcome acquire(const std::string& checkpoint, std::string& error);

    // Removes FILE.lock and lets the lock go, when held; otherwise nothing.
    void release();

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace admixsweep

#endif
