#pragma once
// How the machine travels from the launcher to the programs it starts and
// from them to their children: environment variables, set before a child
// starts and read by every program when it starts.
//   TROVE_BLOCK    the environment block file (envblock.h)
//   TROVE_DRIVES   lines "C=/host/dir": the drive map
//   TROVE_DRIVE    the current drive letter
//   TROVE_CURDIRS  lines "C=\DATA": each drive's current directory
//   TROVE_DEVICES  lines "PRN=print:lp": the device map (devices.h)
//   TROVE_PROGDIR  the DOS program directory bare names are looked up in
namespace platform {

// Reads the variables into the drive map, current directories, device map
// and program directory. Missing variables leave the defaults (no drives).
void load_machine_from_environment();
// Writes the current state into this process's environment, so that a
// child started now inherits it.
void export_machine_to_environment();

}  // namespace platform
