#pragma once
// Locks for several stations on one installation. DOS had sharing modes and
// region locks; here they are open-file-description locks (fcntl
// F_OFD_SETLK) that the kernel and the file servers (NFS, SMB) honour and
// that go away with the process that holds them, so nothing a crash leaves
// behind can keep a file locked.
//
// The locks of a file are held on a small companion beside it, the lock
// note ".~NAME.EXT.lock": the file itself is replaced by every save (written
// beside it and renamed over it), the note stays. Its name does not fit 8.3,
// so DOS never lists or opens it. One byte of the note each:
//   hold    a review open in a program (exclusive, for the whole run); the
//           holder writes who it is into the note (user, host, process,
//           since when) and removes the note when it lets go
//   change  one read-change-write of a shared file (a library, the scrap
//           file, a block file, an addendum file, a print queue)
//   claim   the in-use mark of a shared document or scrap file
//   job     the files a print job writes beside a review and deletes when
//           it ends (held on the print data file's note)
// The kernel lock decides; the note only explains, and a note whose hold is
// free is stale and ignored (the next holder writes over it).
//
// Within one process change locks are counted (taking one again succeeds at
// once and it is let go with the last release); a hold, a claim or a job
// lock is held or not.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

// TROVE.INI "locking = no" turns every lock here off, for file systems that
// have none: then every lock is granted without being taken, nothing is
// ever held elsewhere, and the programs work as they did before locks.
void set_locking(bool on);
bool locking();

// The drives that [drives] calls shared; a drive on a network file system
// (is_remote_drive) is shared without being named.
void set_shared_drives(const std::set<char>& letters);
const std::set<char>& shared_drives();
bool is_shared_drive(char letter);
// The network check: a shared drive on which record locks work (a temporary
// file in the drive's current directory is locked and unlocked; a drive
// that refuses to create it counts as one).
bool network_drive_with_locks(char letter);

// How long a change lock is waited for before the change is given up.
void set_change_lock_wait(std::chrono::milliseconds wait);
std::chrono::milliseconds change_lock_wait();

// Who holds a file, from its lock note.
struct Holder {
  std::string user;   // "?" when the note does not say
  std::string host;
  long process = 0;
  std::string since;  // "14:02"
  // Set when the file's lock note cannot be used (Hold::kCannotLock): why,
  // in the host's words ("Permission denied").
  std::string problem;
};

// ---- a file held open (the review) ----------------------------------------

enum class Hold {
  kHeld,       // this program holds it now (or had it handed over)
  kElsewhere,  // another program holds it
  kReadOnly,   // another program holds it, and the program before this one
               // showed it read only (open_read_only): the user chose that
               // for the visit, and this program shows it read only too
  kCannotLock, // the lock note cannot be opened, made or locked (another
               // user's that this one may not write, a directory, a link or
               // a FIFO at its name, no locks on the file system): taken as
               // held elsewhere, the reason in the holder's problem
  kUnlocked,   // locking is off ("locking = no"): the program goes on as it
               // did before locks
};
// Takes the hold on the file for the rest of the run, writing the note. A
// hold the launcher handed over from the previous program is adopted. The
// holder's note is given back in elsewhere.
Hold hold_file(std::string_view dos_path, Holder* elsewhere = nullptr);
// This program shows the file read only, as the user chose when it was held
// elsewhere: a program it hands off to is told so (hold_file answers
// kReadOnly there while the file is still held elsewhere).
void open_read_only(std::string_view dos_path);
// Lets the hold go and removes the note.
void release_hold(std::string_view dos_path);
// Another program's hold on the file (null when none, or it is this one's).
std::optional<Holder> held_elsewhere(std::string_view dos_path);
// Every file of a DOS directory that other programs hold, by DOS name
// ("SMITH.OWL"); one look at the directory.
std::map<std::string, Holder> held_in_directory(std::string_view dos_directory);
// The DOS name of the file whose lock note has this host name in the
// file's directory ("SMITH.OWL" for ".~SMITH.OWL.lock"); null for any
// other name.
std::optional<std::string> file_of_lock_note(std::string_view host_name);

// ---- read-change-write ------------------------------------------------------

// The change lock of a file for as long as the object lives, waited for up
// to change_lock_wait(). Without it the caller changes nothing and says
// in_use_message(path).
class ChangeLock {
 public:
  explicit ChangeLock(std::string_view dos_path);
  ~ChangeLock();
  ChangeLock(ChangeLock&& other) noexcept;
  ChangeLock& operator=(ChangeLock&&) = delete;
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

  // True when the change may go ahead: the lock is held, or locking is
  // off. A lock note that cannot be used counts as the lock held elsewhere.
  bool acquired() const { return acquired_; }
  explicit operator bool() const { return acquired_; }

 private:
  std::filesystem::path note_;  // empty when nothing is held
  bool acquired_ = false;
};
// "A-1-7.OWD is in use, try again": the file's DOS name.
std::string in_use_message(std::string_view dos_path);

// ---- a print job's files -------------------------------------------------------
//
// A print job writes files beside the review for its scripts (the print
// data file, the review on plain paper) under names they rely on, and
// deletes them when it ends: two programs printing one review would write
// over and delete each other's. The job lock makes them one program's at a
// time, from before they are written until they are deleted. It is held on
// the print data file's note and waited for as a change lock is; a program
// that hands off while it holds it (a job that chains to another program,
// which may read the files, and is started again) hands it to the launcher
// with its holds, and the next program that takes it adopts it.

// True when the job may write the files: the lock is held (or was already),
// or no lock could be taken. Without it the job writes nothing and says
// in_use_message(print data file).
bool take_job_lock(std::string_view dos_path);
void release_job_lock(std::string_view dos_path);
// True when the program before handed this program the job lock on the
// file (a job that chained, started again), or this program holds it: its
// files are there.
bool job_lock_on_offer(std::string_view dos_path);

// ---- in-use marks -------------------------------------------------------------

enum class Claim { kTaken, kElsewhere, kUnlocked };
// The lock behind a file's in-use mark, held until drop_claim.
Claim take_claim(std::string_view dos_path);
void drop_claim(std::string_view dos_path);
// Whether another program holds the file's claim.
bool claimed_elsewhere(std::string_view dos_path);
// A file this program has just created, on a drive the network check calls
// shared (network_drive_with_locks): claimed, and marked in use with the
// hidden attribute, as this station's claim of it would leave it. On any
// other drive nothing is done.
void mark_created_in_use(std::string_view dos_path);

// ---- from one program to the next ---------------------------------------------
//
// A program that hands off to the next (the form program to the print
// program, and back) keeps its review held across the gap: it sends the
// descriptor of its lock note to the launcher over a socket the launcher
// gave it (SCM_RIGHTS; its number in TROVE_LOCKS) and ends; the launcher
// keeps that open file description, and with it the lock, and passes it to
// the next program, which adopts it when it holds the same file (the note's
// device and inode), else closes it. A review shown read only travels the
// same way, as the note's name (no lock and no descriptor): the next program
// that finds the review still held elsewhere shows it read only without
// asking again. A program started without the launcher takes and drops its
// own locks.

// At the start of a program: takes what the launcher holds for it.
void take_offered_locks();
// The program leaves work for the next one: its holds (and a job lock it
// still holds) go to the launcher when it ends, instead of being let go,
// and so do the reviews it shows read only.
void hand_over_holds_at_exit();
// At the end of the program's run: every hold handed over or let go,
// offers not adopted passed on with them or closed, and the launcher told
// that this program took part.
void end_of_program_locks();

// The launcher's side.
class LockCourier {
 public:
  LockCourier() = default;
  ~LockCourier();
  LockCourier(const LockCourier&) = delete;
  LockCourier& operator=(const LockCourier&) = delete;

  // Before a program starts: a new socket pair, the child's end named in
  // TROVE_LOCKS, and what the courier holds (and the reviews shown read
  // only) offered on it.
  void before_program();
  // After it ended: what it handed over is held for the next program. A
  // program that knows nothing of locks (it never said it took part) leaves
  // the offer where it was, so it is held on for the program after it; a
  // program that a signal ended lets everything go.
  void after_program(bool ended_normally);
  // How many holds the courier keeps between programs.
  std::size_t held() const { return held_.size(); }

  struct Held {
    int fd = -1;
    std::string note;  // host path of the lock note
  };

 private:
  std::vector<Held> held_;
  std::vector<std::string> read_only_;  // host paths of the notes
  int link_ = -1;   // the launcher's end
  int child_ = -1;  // the program's end
};

}  // namespace platform::dos
