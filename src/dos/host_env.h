#pragma once
// How the machine travels from the launcher to the programs it starts and
// from them to their children: environment variables, set before a child
// starts and read by every program when it starts.
//   TROVE_BLOCK    the environment block file (envblock.h)
//   TROVE_DRIVES   lines "C=/host/dir": the drive map
//   TROVE_DRIVE    the current drive letter
//   TROVE_CURDIRS  lines "C=\DATA": each drive's current directory
//   TROVE_DEVICES  lines "PRN=print:lp": the device map (devices.h)
//   TROVE_CHARSETS lines "LPT1=latin-1": the sets devices take (devices.h)
//   TROVE_PROGDIR  the DOS program directory bare names are looked up in
//   TROVE_SHARED   the letters of the drives [drives] calls shared ("CS")
//   TROVE_LOCKING  "no" when TROVE.INI turns locks off (dos_locks.h)
//   TROVE_LOCKS    for the launcher's own programs only: the socket that
//                  hands locks from one program to the next (dos_locks.h)
//   TROVE_NEWS     for the launcher's own programs only: the queue of news
//                  of the directories they watch (directory_news.h)
//   TROVE_SPELLING the spelling dictionary's language (TROVE.INI
//                  [spelling] language), read by the form program's spelling
// and back from a program to the launcher through the block (below).
namespace platform {

inline constexpr const char* kSpellingLanguageVariable = "TROVE_SPELLING";

// Reads the variables into the drive map, current directories, device map,
// program directory and lock settings, and takes the locks the launcher
// holds for this program. Missing variables leave the defaults (no drives).
void load_machine_from_environment();
// Writes the current state into this process's environment, so that a
// child started now inherits it.
void export_machine_to_environment();

// On the PC the current drive and directories outlived a program. A program
// hands them back when it ends, in the block's current directories area:
// the current drive on the first line, then "C=\DATA" lines as in
// TROVE_CURDIRS for every drive not at its root.
class EnvironmentBlock;
void hand_back_current_directories(EnvironmentBlock& block);
// The launcher's side: makes what the program left current and empties the
// area. False (and nothing changes) when the program left nothing, as a
// program that knows nothing of the block does.
bool take_back_current_directories(EnvironmentBlock& block);

}  // namespace platform
