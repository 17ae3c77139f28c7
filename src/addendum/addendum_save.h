#pragma once
// The addendum file saved the way the report is, from every place that
// saves it (F2 on the selection screen, in the addendum editor and in form
// entry, F3, the exit warning, leaving the program): when the disk has too
// little room, "Disk Full!: A=Abort/R=Retry "; when writing fails, "Error
// writing <path>:  A=Abort/R=Retry ". R tries again, A gives up and leaves
// the previous file as it was. Only a file that cannot be created at all
// passes in silence.
namespace screen {
class Screen;
}

namespace addendum {

class AddendumStore;

// True when the file was written (or, for an addendum without text,
// removed).
bool save_addendum_prompting(AddendumStore& store, screen::Screen& screen);

}  // namespace addendum
