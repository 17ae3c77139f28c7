#pragma once
// The print program's view of a review's addenda: the addendum store loaded
// the way the form program loads it at start-up (a section stored empty
// gets its default text), handed to the plain-paper documents section by
// section. The print program may not see the addendum writer's folder; its
// main wires this in.
#include "print/plain_paper.h"

namespace platform {
class EnvironmentBlock;
}

namespace startup {

// The addenda of the report named as the print program was given it, with
// the path table of block.
print::AddendaSource print_addenda(const platform::EnvironmentBlock& block);

}  // namespace startup
